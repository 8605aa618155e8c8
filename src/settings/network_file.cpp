// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/network_file.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "model/net_protocol.h"
#include "settings/number_from_text.h"

namespace orbilux {
namespace {

constexpr std::string_view kGroupPrefix = "output";

bool IsOutputGroup(std::string_view name) {
    if (name.size() < kGroupPrefix.size()) {
        return false;
    }
    for (size_t i = 0; i < kGroupPrefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != kGroupPrefix[i]) {
            return false;
        }
    }
    return true;
}

constexpr std::string_view kMissing = "\x01";

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool Present(const PrefFile& f, std::string_view key) {
    return f.GetText(key, kMissing) != kMissing;
}

int Number(const PrefFile& f, std::string_view key, int def) {
    const std::string text = f.GetText(key, kMissing);
    if (text == kMissing) {
        return def;
    }
    return static_cast<int>(std::clamp<int64_t>(NumberFromText(text), INT_MIN, INT_MAX));
}

// Every key of the protocol's descriptor, with its default where the group lacks it.
NetworkOutputConfig ReadOne(const PrefFile& f) {
    NetworkOutputConfig c;
    c.protocol_text = f.GetText("Protocol", "");
    c.protocol = ProtocolFromText(c.protocol_text);
    const NetProtocolSpec& spec = SpecOf(c.protocol);
    for (const NetKeyUse& use : spec.keys) {
        const NetKey& key = *use.key;
        if (use.only_when_set && !Present(f, key.name)) {
            continue;
        }
        switch (key.kind) {
            case KeyKind::Text:
                SetKeyText(c, key, f.GetText(key.name, use.text));
                break;
            case KeyKind::Layout:
                SetKeyText(c, key, f.GetText(key.name, use.number == 1 ? "rgb" : "dimmer"));
                break;
            case KeyKind::Number:
            case KeyKind::Flag:
                if (!key.word.empty() && SameWord(f.GetText(key.name, ""), key.word)) {
                    SetKeyNumber(c, key, key.word_number);  // "Pixels = auto"
                    break;
                }
                SetKeyNumber(c, key, Number(f, key.name, use.number));
                break;
        }
    }
    return c;
}

}  // namespace

std::vector<NetworkOutputConfig> ReadNetworkOutputs(PrefFile& file) {
    std::vector<NetworkOutputConfig> out;
    const std::vector<std::string> names = file.GroupNames();
    PrefFile& f = file;
    for (size_t i = 0; i < names.size(); ++i) {
        if (IsOutputGroup(names[i]) && f.SelectGroupAt(i)) {
            out.push_back(ReadOne(f));
        }
    }
    f.SelectGroup("");
    return out;
}

void WriteNetworkOutputs(PrefFile& file, const std::vector<NetworkOutputConfig>& outputs) {
    const std::vector<std::string> names = file.GroupNames();
    for (size_t i = names.size(); i-- > 0;) {
        if (IsOutputGroup(names[i]) && file.SelectGroupAt(i)) {
            file.RemoveCurrentGroup();
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        const NetworkOutputConfig& c = outputs[i];
        file.SelectGroup("Output" + std::to_string(i + 1));
        file.SetText("Protocol", c.protocol == NetProtocol::Unknown
                                     ? std::string_view(c.protocol_text)
                                     : ProtocolText(c.protocol));
        for (const NetKeyUse& use : SpecOf(c.protocol).keys) {
            const NetKey& key = *use.key;
            if (!KeyWritten(c, use)) {
                continue;
            }
            if (!key.word.empty() && KeyNumber(c, key) == key.word_number) {
                file.SetText(key.name, key.word);
            } else if (key.kind == KeyKind::Number || key.kind == KeyKind::Flag) {
                file.SetNumber(key.name, KeyNumber(c, key));
            } else {
                file.SetText(key.name, KeyText(c, key));
            }
        }
    }
    file.SelectGroup("");
}

std::string ReadSourceName(PrefFile& file) {
    file.SelectGroup("");
    return file.GetText("Name", "");
}

std::string ReadCidText(PrefFile& file) {
    file.SelectGroup("");
    return file.GetText("CID", "");
}

void WriteCidText(PrefFile& file, const std::string& cid) {
    file.SelectGroup("");
    file.SetText("CID", cid);
}

}  // namespace orbilux
