// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "text/cp1251.h"

namespace orbilux {

namespace {

constexpr size_t kMaxColors = 1024;  // colour table entries kept
constexpr size_t kMaxFonts = 1024;   // font table entries kept
constexpr size_t kMaxWord = 32;      // letters of a control word that are compared
constexpr int kMaxUnicodeSkip = 16;  // \ucN bigger than this is clamped
constexpr int64_t kParamLimit = 1'000'000'000;

// Bytes 0x80..0x9F of code page 1252; 0xA0..0xFF are Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

char32_t Cp1252ToCodePoint(unsigned char b) {
    if (b >= 0x80 && b < 0xA0) {
        return kCp1252High[b - 0x80];
    }
    return b;
}

enum class Dest : uint8_t { Text, Skip, FontTable, ColorTable };
enum class Align : uint8_t { Left, Center, Right, Justify };

struct CharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int half_points = 0;  // \fsN; 0 for the view's own size
    int color = 0;        // \cfN colour table index; 0 for the view's own colour
    bool operator==(const CharFormat&) const = default;
};

struct State {
    Dest dest = Dest::Text;
    CharFormat fmt;
    Align align = Align::Left;
    int uc = 1;     // bytes of fallback after \uN
    int font = -1;  // \fN, -1 before any
};

struct Color {
    int r = 0;
    int g = 0;
    int b = 0;
    bool set = false;  // an entry with no components is "auto"
};

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Destinations whose content is never shown.
bool IsSkippedDestination(std::string_view w) {
    static constexpr std::string_view kSkipped[] = {
        "stylesheet",
        "info",
        "pict",
        "object",
        "objdata",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "annotation",
        "atnid",
        "atnauthor",
        "atntime",
        "atnref",
        "atndate",
        "atnicn",
        "comment",
        "xe",
        "tc",
        "txe",
        "rxe",
        "fldinst",
        "bkmkstart",
        "bkmkend",
        "listtable",
        "listoverridetable",
        "revtbl",
        "rsidtbl",
        "filetbl",
        "nonshppict",
        "template",
        "userprops",
        "docvar",
        "private",
        "generator",
        "xmlnstbl",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "datastore",
        "pgdsctbl",
        "ftnsep",
        "ftnsepc",
        "ftncn",
        "aftnsep",
        "aftnsepc",
        "aftncn",
        "pn",
        "pntxta",
        "pntxtb",
        "shpinst",
        "datafield",
        "mmathPr",
        "title",
        "subject",
        "author",
        "operator",
        "keywords",
        "doccomm",
        "company",
        "creatim",
        "revtim",
        "printim",
        "buptim",
    };
    return std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped);
}

class Reader {
  public:
    explicit Reader(std::string_view in) : in_(in) { stack_.reserve(64); }

    std::string Run() {
        out_ = "<html><body style=\"white-space:pre-wrap\">";
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            switch (c) {
                case '{':
                    OpenGroup();
                    break;
                case '}':
                    CloseGroup();
                    break;
                case '\\':
                    ControlSequence();
                    break;
                case '\r':
                case '\n':
                    break;  // line ends in the file carry no meaning
                case '\t':
                    Char(U'\t');
                    break;
                default:
                    if (static_cast<unsigned char>(c) >= 0x80) {
                        Byte(static_cast<unsigned char>(c));
                    } else if (static_cast<unsigned char>(c) >= 0x20) {
                        Char(static_cast<char32_t>(c));
                    }
                    break;
            }
        }
        if (!para_.empty()) {
            EndParagraph();
        }
        out_ += "</body></html>";
        return std::move(out_);
    }

  private:
    void OpenGroup() {
        if (stack_.size() < static_cast<size_t>(kMaxRtfDepth)) {
            stack_.push_back(cur_);
        } else {
            ++overflow_;
        }
        skip_ = 0;
    }

    void CloseGroup() {
        if (overflow_ > 0) {
            --overflow_;
        } else if (!stack_.empty()) {
            cur_ = stack_.back();
            stack_.pop_back();
        }
        skip_ = 0;
        FlushSurrogate();
    }

    // After a backslash.
    void ControlSequence() {
        if (pos_ >= in_.size()) {
            return;
        }
        const char c = in_[pos_];
        if (!IsLetter(c)) {
            ++pos_;
            Symbol(c);
            return;
        }
        const size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_])) {
            ++pos_;
        }
        std::string_view word = in_.substr(start, std::min(pos_ - start, kMaxWord + 1));
        bool has_param = false;
        bool negative = false;
        int64_t param = 0;
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
            in_[pos_ + 1] >= '0' && in_[pos_ + 1] <= '9') {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
            has_param = true;
            param = std::min<int64_t>(param * 10 + (in_[pos_] - '0'), kParamLimit);
            ++pos_;
        }
        if (pos_ < in_.size() && in_[pos_] == ' ') {
            ++pos_;  // the delimiter belongs to the word
        }
        Word(word, has_param, static_cast<int>(negative ? -param : param));
    }

    void Symbol(char c) {
        if (c == '\'') {
            int value = 0;
            int digits = 0;
            while (digits < 2 && pos_ < in_.size() && HexValue(in_[pos_]) >= 0) {
                value = value * 16 + HexValue(in_[pos_]);
                ++pos_;
                ++digits;
            }
            if (digits == 2) {
                Byte(static_cast<unsigned char>(value));
            }
            return;
        }
        if (c == '*') {
            cur_.dest = Dest::Skip;  // an optional destination this reader does not know
            return;
        }
        if (Skipping()) {
            return;
        }
        switch (c) {
            case '\\':
            case '{':
            case '}':
                Char(static_cast<char32_t>(c));
                break;
            case '~':
                Char(0x00A0);
                break;
            case '_':
                Char(0x2011);
                break;
            case '\r':
            case '\n':
                Paragraph();
                break;
            default:
                break;  // \- optional hyphen, \| \: and the rest show nothing
        }
    }

    // A control word counts as one fallback character after \uN.
    bool Skipping() {
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        return false;
    }

    void Word(std::string_view w, bool has_param, int param) {
        if (w == "bin") {
            // Binary data follows: skip it whole, whatever bytes it holds.
            const size_t n = has_param && param > 0 ? static_cast<size_t>(param) : 0;
            pos_ += std::min(n, in_.size() - pos_);
            return;
        }
        if (cur_.dest == Dest::Skip) {
            return;
        }
        if (w == "fonttbl") {
            cur_.dest = Dest::FontTable;
            return;
        }
        if (w == "colortbl") {
            cur_.dest = Dest::ColorTable;
            color_ = Color{};
            return;
        }
        if (IsSkippedDestination(w)) {
            cur_.dest = Dest::Skip;
            return;
        }
        if (cur_.dest == Dest::FontTable) {
            FontTableWord(w, has_param, param);
            return;
        }
        if (cur_.dest == Dest::ColorTable) {
            ColorTableWord(w, param);
            return;
        }
        if (w == "u") {
            if (has_param) {
                Unicode(param);
            }
            return;
        }
        if (Skipping()) {
            return;
        }
        TextWord(w, has_param, param);
    }

    void FontTableWord(std::string_view w, bool has_param, int param) {
        if (w == "f" && has_param) {
            table_font_ = param;
        } else if ((w == "fcharset" || w == "cpg") && has_param) {
            int cp = 0;
            if (w == "cpg") {
                cp = param;
            } else if (param == 0) {
                cp = 1252;
            } else if (param == 204) {
                cp = 1251;
            }
            if (cp != 0 && (fonts_.size() < kMaxFonts || fonts_.count(table_font_) != 0)) {
                fonts_[table_font_] = cp;
            }
        }
    }

    void ColorTableWord(std::string_view w, int param) {
        const int v = std::clamp(param, 0, 255);
        if (w == "red") {
            color_.r = v;
            color_.set = true;
        } else if (w == "green") {
            color_.g = v;
            color_.set = true;
        } else if (w == "blue") {
            color_.b = v;
            color_.set = true;
        }
    }

    void TextWord(std::string_view w, bool has_param, int param) {
        const bool on = !has_param || param != 0;
        CharFormat& f = cur_.fmt;
        if (w == "par" || w == "row" || w == "sect" || w == "page") {
            Paragraph();
        } else if (w == "line") {
            FlushSurrogate();
            para_ += "<br>";
        } else if (w == "tab" || w == "cell") {
            Char(U'\t');
        } else if (w == "b") {
            f.bold = on;
        } else if (w == "i") {
            f.italic = on;
        } else if (w == "ulnone") {
            f.underline = false;
        } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" ||
                   w == "ulth" || w == "ulwave") {
            f.underline = on;
        } else if (w == "plain") {
            f = CharFormat{};
        } else if (w == "fs") {
            f.half_points = has_param && param > 0 ? std::min(param, 3276) : 0;
        } else if (w == "cf") {
            f.color = has_param ? std::max(param, 0) : 0;
        } else if (w == "f") {
            cur_.font = has_param ? param : -1;
        } else if (w == "deff") {
            cur_.font = has_param ? param : -1;
        } else if (w == "uc") {
            cur_.uc = has_param ? std::clamp(param, 0, kMaxUnicodeSkip) : 1;
        } else if (w == "ansicpg") {
            doc_cp_ = has_param ? param : 1251;
        } else if (w == "pard") {
            cur_.align = Align::Left;
        } else if (w == "ql") {
            cur_.align = Align::Left;
        } else if (w == "qc") {
            cur_.align = Align::Center;
        } else if (w == "qr") {
            cur_.align = Align::Right;
        } else if (w == "qj") {
            cur_.align = Align::Justify;
        } else if (w == "emdash") {
            Char(0x2014);
        } else if (w == "endash") {
            Char(0x2013);
        } else if (w == "bullet") {
            Char(0x2022);
        } else if (w == "lquote") {
            Char(0x2018);
        } else if (w == "rquote") {
            Char(0x2019);
        } else if (w == "ldblquote") {
            Char(0x201C);
        } else if (w == "rdblquote") {
            Char(0x201D);
        } else if (w == "emspace") {
            Char(0x2003);
        } else if (w == "enspace") {
            Char(0x2002);
        }
        // Any other word changes nothing this reader shows.
    }

    void Unicode(int param) {
        char32_t v = static_cast<char32_t>(param < 0 ? param + 65536 : param) & 0xFFFF;
        const bool dropped = Skipping();  // a \u inside another's fallback counts as one
        if (!dropped) {
            if (v >= 0xD800 && v <= 0xDBFF) {
                FlushSurrogate();
                high_surrogate_ = v;
            } else if (v >= 0xDC00 && v <= 0xDFFF && high_surrogate_ != 0) {
                const char32_t cp = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (v - 0xDC00);
                high_surrogate_ = 0;
                Char(cp);
            } else {
                Char(v);
            }
        }
        skip_ = cur_.uc;
    }

    void FlushSurrogate() {
        if (high_surrogate_ != 0) {
            high_surrogate_ = 0;
            if (cur_.dest == Dest::Text) {
                Put(kReplacementChar);
            }
        }
    }

    void Byte(unsigned char b) {
        if (Skipping()) {
            return;
        }
        int cp = doc_cp_;
        if (auto it = fonts_.find(cur_.font); it != fonts_.end()) {
            cp = it->second;
        }
        ShowChar(cp == 1252 ? Cp1252ToCodePoint(b) : Cp1251ToCodePoint(b));
    }

    // A literal character of the file.
    void Char(char32_t c) {
        if (Skipping()) {
            return;
        }
        ShowChar(c);
    }

    void ShowChar(char32_t c) {
        if (high_surrogate_ != 0 && (c < 0xDC00 || c > 0xDFFF)) {
            FlushSurrogate();
        }
        switch (cur_.dest) {
            case Dest::Text:
                Put(c);
                break;
            case Dest::ColorTable:
                if (c == U';') {
                    if (colors_.size() < kMaxColors) {
                        colors_.push_back(color_);
                    }
                    color_ = Color{};
                }
                break;
            default:
                break;
        }
    }

    void Put(char32_t c) {
        if (c == 0) {
            return;
        }
        if (!run_known_ || run_fmt_ != cur_.fmt) {
            if (span_open_) {
                para_ += "</span>";
                span_open_ = false;
            }
            const std::string style = StyleOf(cur_.fmt);
            if (!style.empty()) {
                para_ += "<span style=\"";
                para_ += style;
                para_ += "\">";
                span_open_ = true;
            }
            run_fmt_ = cur_.fmt;
            run_known_ = true;
        }
        para_align_ = cur_.align;
        switch (c) {
            case U'<':
                para_ += "&lt;";
                break;
            case U'>':
                para_ += "&gt;";
                break;
            case U'&':
                para_ += "&amp;";
                break;
            case U'"':
                para_ += "&quot;";
                break;
            default:
                AppendUtf8(para_, c);
                break;
        }
    }

    std::string StyleOf(const CharFormat& f) const {
        std::string style;
        if (f.bold) {
            style += "font-weight:bold;";
        }
        if (f.italic) {
            style += "font-style:italic;";
        }
        if (f.underline) {
            style += "text-decoration:underline;";
        }
        char buf[64];
        if (f.half_points > 0) {
            std::snprintf(buf, sizeof buf, "font-size:%d%spt;", f.half_points / 2,
                          f.half_points % 2 != 0 ? ".5" : "");
            style += buf;
        }
        if (f.color > 0 && static_cast<size_t>(f.color) < colors_.size() &&
            colors_[static_cast<size_t>(f.color)].set) {
            const Color& c = colors_[static_cast<size_t>(f.color)];
            std::snprintf(buf, sizeof buf, "color:#%02x%02x%02x;", c.r, c.g, c.b);
            style += buf;
        }
        return style;
    }

    void Paragraph() {
        if (Skipping() || cur_.dest != Dest::Text) {
            return;
        }
        para_align_ = cur_.align;
        EndParagraph();
    }

    void EndParagraph() {
        FlushSurrogate();
        if (span_open_) {
            para_ += "</span>";
            span_open_ = false;
        }
        run_known_ = false;
        // Qt reads <p><br></p> as two lines unless the paragraph is marked empty.
        out_ += para_.empty()
                    ? "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px;\""
                    : "<p style=\"margin-top:0px; margin-bottom:0px;\"";
        switch (para_align_) {
            case Align::Center:
                out_ += " align=\"center\"";
                break;
            case Align::Right:
                out_ += " align=\"right\"";
                break;
            case Align::Justify:
                out_ += " align=\"justify\"";
                break;
            case Align::Left:
                break;
        }
        out_ += '>';
        out_ += para_.empty() ? std::string("<br>") : para_;
        out_ += "</p>";
        para_.clear();
    }

    std::string_view in_;
    size_t pos_ = 0;
    std::string out_;
    std::string para_;  // the open paragraph's HTML
    Align para_align_ = Align::Left;
    bool span_open_ = false;  // para_ ends inside a <span>
    bool run_known_ = false;  // run_fmt_ is the format of the text at the end of para_
    CharFormat run_fmt_;

    State cur_;
    std::vector<State> stack_;  // at most kMaxRtfDepth entries
    int overflow_ = 0;          // groups opened past the cap, still to be closed
    int skip_ = 0;              // fallback characters still to drop after \uN
    char32_t high_surrogate_ = 0;

    int doc_cp_ = 1251;
    int table_font_ = 0;
    std::map<int, int> fonts_;  // font number -> code page, at most kMaxFonts
    std::vector<Color> colors_;
    Color color_;
};

}  // namespace

std::string RtfToHtml(std::string_view rtf) {
    return Reader(rtf).Run();
}

}  // namespace orbilux
