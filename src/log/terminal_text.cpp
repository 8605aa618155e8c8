// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/terminal_text.h"

namespace orbilux {

namespace {

void AppendHex(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0f];
}

// The length of the well-formed UTF-8 sequence at `text[i]` (a lead byte of 0xC2 or more) and its
// code point; 0 for an ill-formed one (a stray or missing continuation, an overlong form, a
// surrogate, past U+10FFFF).
size_t Utf8Sequence(std::string_view text, size_t i, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t min = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
        min = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
        min = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xc0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3f);
    }
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        return 0;
    }
    return length;
}

// C1 controls, which a UTF-8 terminal may obey, and the bidirectional embeddings, overrides and
// isolates, which reorder the text after them.
bool Steers(char32_t code) {
    return (code >= 0x80 && code <= 0x9f) || (code >= 0x202a && code <= 0x202e) ||
           (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string TerminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) {
            AppendHex(out, byte);
            ++i;
            continue;
        }
        if (byte == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out += text[i++];
            continue;
        }
        char32_t code = 0;
        const size_t length = Utf8Sequence(text, i, code);
        if (length == 0) {
            AppendHex(out, byte);
            ++i;
            continue;
        }
        for (size_t k = 0; k < length; ++k) {
            if (Steers(code)) {
                AppendHex(out, static_cast<unsigned char>(text[i + k]));
            } else {
                out += text[i + k];
            }
        }
        i += length;
    }
    return out;
}

std::string CutOutsideText(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return std::string(text);
    }
    size_t keep = max_bytes;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xc0) == 0x80) {
        --keep;  // the cut falls inside a UTF-8 sequence: leave the whole sequence out
    }
    return std::string(text.substr(0, keep)) + "...[" + std::to_string(text.size() - keep) +
           " bytes cut]";
}

}  // namespace orbilux
