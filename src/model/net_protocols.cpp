// SPDX-License-Identifier: GPL-3.0-or-later
// The table of protocols, and what every protocol's entries share: reading and writing a key's
// value, defaults and the checks.
#include <algorithm>
#include <cctype>
#include <charconv>

#include "model/channels.h"
#include "model/net_protocol.h"

namespace orbilux {

namespace {
// One line per protocol, in the order the dialog offers them.
const NetProtocolSpec* const kProtocols[] = {&kSacnProtocol, &kArtNetProtocol, &kDdpProtocol,
                                             &kOlaProtocol, &kSoundSyncProtocol};

// An unknown protocol keeps every shared key as written, so a newer program's entry survives.
constexpr NetKeyUse kUnknownKeys[] = {
    {.key = &kHostKey},
    {.key = &kPortKey, .number = 0},
    {.key = &kUniverseKey, .number = 1},
    {.key = &kStartKey, .number = 1},
    {.key = &kLayoutKey},
    {.key = &kPixelsKey, .number = 1},
    {.key = &kEnabledKey, .number = 1},
};
const NetProtocolSpec kUnknownProtocol{
    .protocol = NetProtocol::Unknown,
    .keys = kUnknownKeys,
    .check = [](const NetworkOutputConfig&, const NetProtocolSpec&) {
        return ConfigProblem::UnknownProtocol;
    }};

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A key kept only when set leaves `more` when it is given its default again, so that an entry
// edited back to the defaults equals one read from a file without the key.
void ForgetDefault(NetworkOutputConfig& c, const NetKey& key) {
    const NetKeyUse* use = FindKey(SpecOf(c.protocol), key);
    if (use == nullptr || !use->only_when_set) {
        return;
    }
    const auto it = c.more.find(key.name);
    const bool is_default = key.kind == KeyKind::Text ? it->second == use->text
                                                      : it->second == std::to_string(use->number);
    if (is_default) {
        c.more.erase(it);
    }
}

int DefaultOf(NetProtocol protocol, const NetKey& key) {
    const NetKeyUse* use = FindKey(SpecOf(protocol), key);
    return use != nullptr ? use->number : 0;
}

}  // namespace

std::span<const NetProtocolSpec* const> NetProtocols() {
    return kProtocols;
}

const NetProtocolSpec* FindProtocol(NetProtocol protocol) {
    for (const NetProtocolSpec* spec : kProtocols) {
        if (spec->protocol == protocol) {
            return spec;
        }
    }
    return nullptr;
}

const NetProtocolSpec& SpecOf(NetProtocol protocol) {
    const NetProtocolSpec* spec = FindProtocol(protocol);
    return spec != nullptr ? *spec : kUnknownProtocol;
}

const NetKeyUse* FindKey(const NetProtocolSpec& spec, const NetKey& key) {
    for (const NetKeyUse& use : spec.keys) {
        if (use.key == &key) {
            return &use;
        }
    }
    return nullptr;
}

NetProtocol ProtocolFromText(std::string_view text) {
    for (const NetProtocolSpec* spec : kProtocols) {
        if (SameLetters(text, spec->protocol.Name())) {
            return spec->protocol;
        }
    }
    return NetProtocol::Unknown;
}

std::string_view ProtocolText(NetProtocol protocol) {
    return protocol.Name();
}

int DefaultPort(NetProtocol protocol) {
    return DefaultOf(protocol, kPortKey);
}
int DefaultUniverse(NetProtocol protocol) {
    return DefaultOf(protocol, kUniverseKey);
}
int DefaultStart(NetProtocol protocol) {
    return DefaultOf(protocol, kStartKey);
}

std::string KeyText(const NetworkOutputConfig& c, const NetKey& key) {
    if (key.kind == KeyKind::Layout) {
        return c.layout == SlotLayout::Rgb ? "rgb" : "dimmer";
    }
    if (key.text != nullptr) {
        return c.*key.text;
    }
    if (key.number != nullptr || key.flag != nullptr) {
        const int n = KeyNumber(c, key);
        return !key.word.empty() && n == key.word_number ? std::string(key.word)
                                                         : std::to_string(n);
    }
    const auto it = c.more.find(key.name);
    if (it != c.more.end()) {
        return it->second;
    }
    const NetKeyUse* use = FindKey(SpecOf(c.protocol), key);
    if (use == nullptr) {
        return {};
    }
    return key.kind == KeyKind::Text ? std::string(use->text) : std::to_string(use->number);
}

int KeyNumber(const NetworkOutputConfig& c, const NetKey& key) {
    if (key.kind == KeyKind::Layout) {
        return c.layout == SlotLayout::Rgb ? 1 : 0;
    }
    if (key.number != nullptr) {
        return c.*key.number;
    }
    if (key.flag != nullptr) {
        return c.*key.flag ? 1 : 0;
    }
    const auto it = c.more.find(key.name);
    if (it == c.more.end()) {
        const NetKeyUse* use = FindKey(SpecOf(c.protocol), key);
        return use != nullptr ? use->number : 0;
    }
    int n = 0;
    (void)std::from_chars(it->second.data(), it->second.data() + it->second.size(), n);
    return n;
}

bool KeyWritten(const NetworkOutputConfig& c, const NetKeyUse& use) {
    if (!use.only_when_set) {
        return true;
    }
    const NetKey& key = *use.key;
    if (key.kind == KeyKind::Text) {
        return KeyText(c, key) != use.text;
    }
    return KeyNumber(c, key) != use.number;
}

void SetKeyText(NetworkOutputConfig& c, const NetKey& key, std::string_view text) {
    if (key.kind == KeyKind::Layout) {
        const bool rgb = SameLetters(text, "rgb");
        c.layout = rgb ? SlotLayout::Rgb : SlotLayout::Dimmer;
        c.layout_known = rgb || SameLetters(text, "dimmer");
    } else if (key.text != nullptr) {
        c.*key.text = std::string(text);
    } else {
        c.more[std::string(key.name)] = std::string(text);
        ForgetDefault(c, key);
    }
}

void SetKeyNumber(NetworkOutputConfig& c, const NetKey& key, int number) {
    if (key.kind == KeyKind::Layout) {
        c.layout = number == 1 ? SlotLayout::Rgb : SlotLayout::Dimmer;
        c.layout_known = true;
    } else if (key.number != nullptr) {
        c.*key.number = number;
    } else if (key.flag != nullptr) {
        c.*key.flag = number != 0;
    } else {
        c.more[std::string(key.name)] =
            std::to_string(key.kind == KeyKind::Flag ? number != 0 : number);
        ForgetDefault(c, key);
    }
}

int NumberFromWord(const NetKey& key, std::string_view text) {
    if (!key.word.empty() && SameLetters(text, key.word)) {
        return key.word_number;
    }
    int n = 0;
    (void)std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

NetworkOutputConfig NewConfig(const NetProtocolSpec& spec) {
    NetworkOutputConfig c = DefaultConfig(spec);
    for (const NetKeyUse& use : spec.keys) {
        if (use.new_takes_word) {
            SetKeyNumber(c, *use.key, use.key->word_number);
        }
    }
    return c;
}

NetworkOutputConfig DefaultConfig(const NetProtocolSpec& spec) {
    NetworkOutputConfig c;
    c.protocol = spec.protocol;
    c.protocol_text = std::string(spec.protocol.Name());
    for (const NetKeyUse& use : spec.keys) {
        if (use.only_when_set) {
            continue;
        }
        if (use.key->kind == KeyKind::Text) {
            SetKeyText(c, *use.key, use.text);
        } else {
            SetKeyNumber(c, *use.key, use.number);
        }
    }
    return c;
}

ConfigProblem CheckKey(const NetworkOutputConfig& c, const NetProtocolSpec& spec,
                       const NetKey& key) {
    const NetKeyUse* use = FindKey(spec, key);
    if (use == nullptr || !use->applies) {
        return ConfigProblem::None;
    }
    switch (key.kind) {
        case KeyKind::Text: {
            const std::string text = KeyText(c, key);
            if (!key.words.empty() &&
                std::none_of(key.words.begin(), key.words.end(),
                             [&](std::string_view w) { return SameLetters(text, w); })) {
                return key.out_of_range;
            }
            return use->required && text.empty() ? key.missing : ConfigProblem::None;
        }
        case KeyKind::Number: {
            const int n = KeyNumber(c, key);
            if (!key.word.empty() && n == key.word_number) {
                return ConfigProblem::None;
            }
            return n < use->min || n > use->max ? key.out_of_range : ConfigProblem::None;
        }
        case KeyKind::Layout:
            return c.layout_known ? ConfigProblem::None : key.out_of_range;
        case KeyKind::Flag:
            break;
    }
    return ConfigProblem::None;
}

ConfigProblem CheckKeys(const NetworkOutputConfig& c, const NetProtocolSpec& spec) {
    for (const NetKeyUse& use : spec.keys) {
        if (const ConfigProblem p = CheckKey(c, spec, *use.key); p != ConfigProblem::None) {
            return p;
        }
    }
    return ConfigProblem::None;
}

ConfigProblem CheckChannelsFit(const NetworkOutputConfig& c) {
    const int width = SlotSpan(c);
    return c.start - 1 + width > static_cast<int>(kDmxSlots) ? ConfigProblem::ChannelsDoNotFit
                                                             : ConfigProblem::None;
}

ConfigProblem CheckSlotOutput(const NetworkOutputConfig& c, const NetProtocolSpec& spec) {
    for (const NetKey* key :
         {&kPortKey, &kLayoutKey, &kUniverseKey, &kHostKey, &kStartKey, &kOrderKey}) {
        if (const ConfigProblem p = CheckKey(c, spec, *key); p != ConfigProblem::None) {
            return p;
        }
    }
    return CheckChannelsFit(c);
}

ConfigProblem CheckConfig(const NetworkOutputConfig& c) {
    const NetProtocolSpec& spec = SpecOf(c.protocol);
    if (spec.check == nullptr) {
        return CheckKeys(c, spec);
    }
    if (const ConfigProblem p = spec.check(c, spec); p != ConfigProblem::None) {
        return p;
    }
    // Every protocol's, after its own check.
    return FindKey(spec, kDelayKey) != nullptr ? CheckKey(c, spec, kDelayKey) : ConfigProblem::None;
}

std::vector<ConfigProblem> ConfigProblems(const NetworkOutputConfig& c) {
    std::vector<ConfigProblem> out;
    const auto add = [&out](ConfigProblem p) {
        if (p != ConfigProblem::None && std::find(out.begin(), out.end(), p) == out.end()) {
            out.push_back(p);
        }
    };
    add(CheckConfig(c));
    const NetProtocolSpec& spec = SpecOf(c.protocol);
    // The entry with each wrong key put right, so that the check can name what is wrong besides.
    NetworkOutputConfig mended = c;
    for (const NetKeyUse& use : spec.keys) {
        const ConfigProblem p = CheckKey(c, spec, *use.key);
        if (p == ConfigProblem::None) {
            continue;
        }
        add(p);
        if (use.key->kind == KeyKind::Text) {
            SetKeyText(mended, *use.key, use.text.empty() ? std::string_view("-") : use.text);
        } else {
            SetKeyNumber(mended, *use.key, use.number);
        }
    }
    add(CheckConfig(mended));
    return out;
}

std::vector<ConfigProblem> CheckConfigs(const std::vector<NetworkOutputConfig>& configs) {
    return CheckList(configs).problems;
}

ListCheck CheckList(const std::vector<NetworkOutputConfig>& configs) {
    ListCheck r;
    std::vector<ConfigProblem>& problems = r.problems;
    problems.reserve(configs.size());
    int64_t leds = 0;
    for (const NetworkOutputConfig& c : configs) {
        ConfigProblem p =
            problems.size() >= kMaxNetworkOutputs ? ConfigProblem::TooManyOutputs : CheckConfig(c);
        const NetProtocolSpec& spec = SpecOf(c.protocol);
        if (p == ConfigProblem::None && c.enabled && spec.leds != nullptr) {
            const int64_t more = spec.leds(c);
            if (leds + more > kMaxNetworkLeds) {
                p = ConfigProblem::TooManyLeds;
            } else {
                leds += more;
            }
        }
        problems.push_back(p);
    }
    r.shared = SharedUniverseChecks(configs, problems);
    return r;
}

namespace {

bool SlotProtocol(const NetProtocolSpec& spec) {
    for (const NetKey* key : {&kUniverseKey, &kStartKey, &kLayoutKey}) {
        const NetKeyUse* use = FindKey(spec, *key);
        if (use == nullptr || !use->applies) {
            return false;
        }
    }
    return true;
}

// A protocol that drives a strip: its LEDs from Start, one packet stream per output.
bool StripProtocol(const NetProtocolSpec& spec) {
    return spec.leds != nullptr;
}

bool SameStrip(const NetworkOutputConfig& a, const NetworkOutputConfig& b) {
    return a.protocol == b.protocol && a.host == b.host && a.port == b.port;
}

bool LedsOverlap(const NetworkOutputConfig& a, const NetworkOutputConfig& b) {
    const NetProtocolSpec& spec = SpecOf(a.protocol);
    return int64_t{a.start} < b.start + spec.leds(b) && int64_t{b.start} < a.start + spec.leds(a);
}

// One universe of this source: the same packet goes to every destination of its outputs.
bool SameStream(const NetworkOutputConfig& a, const NetworkOutputConfig& b) {
    return a.protocol == b.protocol && a.universe == b.universe;
}

int SlotsOf(const NetworkOutputConfig& c) {
    return SlotSpan(c);
}

bool SlotsOverlap(const NetworkOutputConfig& a, const NetworkOutputConfig& b) {
    if (a.start == b.start && a.layout == b.layout && (a.host != b.host || a.port != b.port)) {
        return false;  // the same slots alike, to another device
    }
    return a.start < b.start + SlotsOf(b) && b.start < a.start + SlotsOf(a);
}

// What each member's packet would carry besides its slots: one packet carries one of each.
int PriorityOf(const NetworkOutputConfig& c) {
    return FindKey(SpecOf(c.protocol), kPriorityKey) != nullptr ? KeyNumber(c, kPriorityKey) : 0;
}

}  // namespace

SharedUniverses SharedUniverseChecks(const std::vector<NetworkOutputConfig>& configs,
                                     std::vector<ConfigProblem>& problems) {
    SharedUniverses r;
    const size_t n = configs.size();
    r.stream.resize(n);
    r.overlaps.assign(n, 0);
    std::vector<bool> grouped(n, false);
    std::vector<bool> strip(n, false);  // two strip outputs to one device may not share an LED
    for (size_t i = 0; i < n; ++i) {
        r.stream[i] = i;
        const bool runs = problems[i] == ConfigProblem::None && configs[i].enabled;
        grouped[i] = runs && SlotProtocol(SpecOf(configs[i].protocol));
        strip[i] = runs && StripProtocol(SpecOf(configs[i].protocol));
    }
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n && (grouped[i] || strip[i]); ++j) {
            const bool overlap = (grouped[i] && grouped[j] && SameStream(configs[i], configs[j]) &&
                                  SlotsOverlap(configs[i], configs[j])) ||
                                 (strip[i] && strip[j] && SameStrip(configs[i], configs[j]) &&
                                  LedsOverlap(configs[i], configs[j]));
            if (overlap) {
                if (r.overlaps[i] == 0) {
                    r.overlaps[i] = static_cast<int>(j + 1);
                }
                if (r.overlaps[j] == 0) {
                    r.overlaps[j] = static_cast<int>(i + 1);
                }
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (r.overlaps[i] != 0) {
            problems[i] = ConfigProblem::OverlapsOutput;
            grouped[i] = false;
        }
    }
    // One stream is held back as one and sent as one packet: outputs to it whose delays or
    // priorities differ are refused, all of them.
    const auto refuse_differing = [&](ConfigProblem problem, auto value) {
        std::vector<bool> differs(n, false);
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 1; j < n && grouped[i]; ++j) {
                if (grouped[j] && SameStream(configs[i], configs[j]) &&
                    value(configs[i]) != value(configs[j])) {
                    differs[i] = differs[j] = true;
                }
            }
        }
        for (size_t i = 0; i < n; ++i) {
            if (differs[i]) {
                problems[i] = problem;
                grouped[i] = false;
            }
        }
    };
    refuse_differing(ConfigProblem::DelaysDiffer,
                     [](const NetworkOutputConfig& c) { return KeyNumber(c, kDelayKey); });
    refuse_differing(ConfigProblem::PrioritiesDiffer, PriorityOf);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < i && grouped[i]; ++j) {
            if (grouped[j] && SameStream(configs[i], configs[j])) {
                r.stream[i] = r.stream[j];
                break;
            }
        }
    }
    return r;
}

}  // namespace orbilux
