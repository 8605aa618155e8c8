#include "settings/network_file.h"

#include <algorithm>
#include <cctype>
#include <climits>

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

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

int Number(const PrefFile& f, std::string_view key, int def) {
    static constexpr std::string_view kMissing = "\x01";
    const std::string text = f.GetText(key, kMissing);
    if (text == kMissing) {
        return def;
    }
    return static_cast<int>(std::clamp<int64_t>(NumberFromText(text), INT_MIN, INT_MAX));
}

NetworkOutputConfig ReadOne(const PrefFile& f) {
    NetworkOutputConfig c;
    c.protocol_text = f.GetText("Protocol", "");
    c.protocol = ProtocolFromText(c.protocol_text);
    c.host = f.GetText("Host", "");
    c.port = Number(f, "Port", DefaultPort(c.protocol));
    c.universe = Number(f, "Universe", DefaultUniverse(c.protocol));
    c.start = Number(f, "Start", DefaultStart(c.protocol));
    const std::string layout = f.GetText("Layout", "dimmer");
    c.layout = SameLetters(layout, "rgb") ? SlotLayout::Rgb : SlotLayout::Dimmer;
    c.layout_known = SameLetters(layout, "rgb") || SameLetters(layout, "dimmer");
    c.pixels = Number(f, "Pixels", 1);
    c.enabled = Number(f, "Enabled", 1) != 0;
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
        file.SetText("Host", c.host);
        file.SetNumber("Port", c.port);
        file.SetNumber("Universe", c.universe);
        file.SetNumber("Start", c.start);
        file.SetText("Layout", c.layout == SlotLayout::Rgb ? "rgb" : "dimmer");
        file.SetNumber("Pixels", c.pixels);
        file.SetNumber("Enabled", c.enabled ? 1 : 0);
    }
    file.SelectGroup("");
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
