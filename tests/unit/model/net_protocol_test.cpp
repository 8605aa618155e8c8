// SPDX-License-Identifier: GPL-3.0-or-later
// The protocol descriptors as the reader, the checks and the dialog use them: every protocol of
// the table is found by its name in any case and runs with its own defaults once it has a host
// where it needs one, and a protocol's own keys (ones no field holds) keep their values by name.
#include "model/net_protocol.h"

#include <gtest/gtest.h>

#include "model/found_lights.h"

#include <cctype>
#include <set>

namespace orbilux {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

TEST(NetProtocol, EveryProtocolOfTheTableRunsWithItsDefaults) {
    std::set<std::string> names;
    for (const NetProtocolSpec* spec : NetProtocols()) {
        const std::string name(spec->protocol.Name());
        EXPECT_TRUE(names.insert(Lower(name)).second) << "two protocols named " << name;
        EXPECT_EQ(ProtocolFromText(Lower(name)), spec->protocol) << name;
        EXPECT_EQ(&SpecOf(spec->protocol), spec) << name;
        NetworkOutputConfig c = DefaultConfig(*spec);
        EXPECT_EQ(c.protocol_text, name);
        const NetKeyUse* host = FindKey(*spec, kHostKey);
        if (host != nullptr && host->required) {
            EXPECT_EQ(CheckConfig(c), ConfigProblem::HostMissing) << name;
            c.host = "192.0.2.1";
        }
        EXPECT_EQ(CheckConfig(c), ConfigProblem::None) << name;
        for (const NetKeyUse& use : spec->keys) {
            if (use.key->kind == KeyKind::Number && use.applies) {
                EXPECT_GE(use.number, use.min) << name << " " << use.key->name;
                EXPECT_LE(use.number, use.max) << name << " " << use.key->name;
            }
        }
    }
    EXPECT_EQ(ProtocolFromText("DMX-512"), NetProtocol::Unknown);
    EXPECT_EQ(CheckConfig(DefaultConfig(SpecOf(NetProtocol::Unknown))),
              ConfigProblem::UnknownProtocol);
}

// What a protocol brings is found through its descriptor alone: every key it uses explains
// itself, every problem it can report has its texts (one of each), and the LEDs it drives, a
// strip's extra field and a found light's entry follow its LED count.
TEST(NetProtocol, TheDescriptorCarriesTipsProblemsAndLeds) {
    std::set<std::string_view> keys;
    std::set<std::string_view> english;
    auto problem = [&](ConfigProblem p, std::string_view what) {
        if (p == ConfigProblem::None) {
            return;
        }
        EXPECT_EQ(p.Key().substr(0, 2), "ac") << what;
        EXPECT_FALSE(p.English().empty()) << what;
        keys.insert(p.Key());
        english.insert(p.English());
    };
    for (const NetProtocolSpec* spec : NetProtocols()) {
        const std::string name(spec->protocol.Name());
        for (const NetKeyUse& use : spec->keys) {
            EXPECT_FALSE(use.key->tip.empty()) << name << " " << use.key->name << " has no tooltip";
            problem(use.key->out_of_range, name + " " + std::string(use.key->name));
            problem(use.key->missing, name + " " + std::string(use.key->name));
        }
        NetworkOutputConfig c = DefaultConfig(*spec);
        c.pixels = 5;
        EXPECT_EQ(LitLeds(c), spec->leds != nullptr ? spec->leds(c) : 0) << name;
        EXPECT_EQ(FindKey(*spec, kLengthKey) != nullptr, spec->leds != nullptr) << name;
        const FoundLight light{spec->protocol, "192.0.2.4", "x", "", 60, 7};
        EXPECT_EQ(IsStrip(light), spec->leds != nullptr) << name;
        EXPECT_EQ(ConfigFor(light).pixels, IsStrip(light) ? kAutoPixels : 1)
            << name << ": a found strip is lit whole";
        EXPECT_EQ(LedsLeftDark(light), 0) << name;
        EXPECT_EQ(LedsPerChannelText(light), IsStrip(light) ? "3-4" : "1") << name;
    }
    for (ConfigProblem p : {ConfigProblem::UnknownProtocol, ConfigProblem::ChannelsDoNotFit,
                            ConfigProblem::TooManyOutputs, ConfigProblem::TooManyLeds,
                            ConfigProblem::OverlapsOutput}) {
        problem(p, p.English());
    }
    EXPECT_EQ(keys.size(), english.size()) << "two problems share a text";
    EXPECT_EQ(LitLeds(DefaultConfig(kDdpProtocol)), 18);
    EXPECT_EQ(ProblemText(ConfigProblem::PriorityOutOfRange), "priority out of range 0..200");
}

TEST(NetProtocol, AProtocolsOwnKeysKeepTheirValuesByName) {
    static const NetKey kTtl{.name = "TTL",
                             .column = "ac1",
                             .kind = KeyKind::Number,
                             .out_of_range = ConfigProblem::PortOutOfRange};
    static const NetKey kInterface{.name = "Interface", .column = "ac1", .kind = KeyKind::Text};
    static const NetKeyUse kKeys[] = {
        {.key = &kHostKey, .text = "239.0.0.1"},
        {.key = &kTtl, .number = 1, .min = 1, .max = 255},
        {.key = &kInterface},
    };
    const NetProtocolSpec spec{.protocol = NetProtocol{"Own"}, .keys = kKeys};
    NetworkOutputConfig c = DefaultConfig(spec);
    EXPECT_EQ(c.host, "239.0.0.1");
    EXPECT_EQ(KeyNumber(c, kTtl), 1);
    EXPECT_EQ(CheckKeys(c, spec), ConfigProblem::None);
    SetKeyNumber(c, kTtl, 0);
    SetKeyText(c, kInterface, "eth1");
    EXPECT_EQ(c.more.at("TTL"), "0");
    EXPECT_EQ(KeyText(c, kInterface), "eth1");
    EXPECT_EQ(CheckKeys(c, spec), ConfigProblem::PortOutOfRange) << "TTL 0 is out of its range";
    NetworkOutputConfig other = c;
    SetKeyNumber(other, kTtl, 2);
    EXPECT_NE(other, c) << "a changed own key makes another entry";
}

NetworkOutputConfig Slots(NetProtocol p, int universe, SlotLayout layout, int start,
                          std::string host = "192.0.2.7") {
    NetworkOutputConfig c = DefaultConfig(*FindProtocol(p));
    c.host = std::move(host);
    c.universe = universe;
    c.layout = layout;
    c.start = start;
    return c;
}

TEST(NetProtocol, OutputsToOneUniverseAreOneStreamUnlessTheirSlotsOverlap) {
    using L = SlotLayout;
    const NetProtocol sacn = NetProtocol::Sacn;
    NetworkOutputConfig off = Slots(sacn, 1, L::Dimmer, 5);
    off.enabled = false;
    NetworkOutputConfig bad = Slots(sacn, 1, L::Dimmer, 5);
    bad.port = 0;
    struct Case {
        const char* what;
        std::vector<NetworkOutputConfig> list;
        std::vector<size_t> stream;
        std::vector<int> overlaps;
    };
    const Case cases[] = {
        {"dimmers from 1 and rgb from 101 share the universe",
         {Slots(sacn, 1, L::Dimmer, 1), Slots(sacn, 1, L::Rgb, 101)},
         {0, 0},
         {0, 0}},
        {"touching but not overlapping: 1..18 and 19..72",
         {Slots(sacn, 1, L::Dimmer, 1), Slots(sacn, 1, L::Rgb, 19)},
         {0, 0},
         {0, 0}},
        {"one slot in common",
         {Slots(sacn, 1, L::Dimmer, 1), Slots(sacn, 2, L::Dimmer, 1), Slots(sacn, 1, L::Rgb, 18)},
         {0, 1, 2},
         {3, 0, 1}},
        {"another universe or protocol is another stream",
         {Slots(sacn, 1, L::Dimmer, 1), Slots(sacn, 2, L::Dimmer, 1),
          Slots(NetProtocol::ArtNet, 1, L::Dimmer, 1)},
         {0, 1, 2},
         {0, 0, 0}},
        {"one universe whatever the destinations: hosts, ports and the group",
         {Slots(sacn, 1, L::Dimmer, 1), Slots(sacn, 1, L::Dimmer, 100, "192.0.2.8"),
          Slots(sacn, 1, L::Rgb, 200, ""), Slots(NetProtocol::ArtNet, 1, L::Dimmer, 1),
          Slots(NetProtocol::ArtNet, 1, L::Rgb, 19, "192.0.2.9")},
         {0, 0, 0, 3, 3},
         {0, 0, 0, 0, 0}},
        {"slots that overlap at another destination overlap",
         {Slots(sacn, 1, L::Dimmer, 1), Slots(sacn, 1, L::Dimmer, 10, ""),
          Slots(sacn, 1, L::Rgb, 1, "192.0.2.8")},
         {0, 1, 2},
         {2, 1, 1}},
        {"the same slots alike to another device do not",
         {Slots(sacn, 1, L::Rgb, 1), Slots(sacn, 1, L::Rgb, 1, ""),
          Slots(sacn, 1, L::Rgb, 1, "192.0.2.8"), Slots(sacn, 1, L::Rgb, 1, "192.0.2.8")},
         {0, 0, 2, 3},
         {0, 0, 4, 3}},
        {"disabled and bad entries neither join nor overlap",
         {Slots(sacn, 1, L::Dimmer, 1), off, bad, Slots(sacn, 1, L::Dimmer, 19)},
         {0, 1, 2, 0},
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const ListCheck check = CheckList(c.list);
        EXPECT_EQ(check.shared.stream, c.stream) << c.what;
        EXPECT_EQ(check.shared.overlaps, c.overlaps) << c.what;
        for (size_t i = 0; i < c.list.size(); ++i) {
            if (c.overlaps[i] != 0) {
                EXPECT_EQ(check.problems[i], ConfigProblem::OverlapsOutput) << c.what << i;
            }
        }
        EXPECT_EQ(CheckConfigs(c.list), check.problems) << c.what;
    }
    NetworkOutputConfig ddp = DefaultConfig(*FindProtocol(NetProtocol::Ddp));
    ddp.host = "192.0.2.7";
    EXPECT_EQ(CheckList({ddp, ddp}).shared.stream, (std::vector<size_t>{0, 1}))
        << "pixel outputs have no universe to share";
}

// Two strip outputs to one device may not light the same LED: both would send, and the strip
// would show two frames at once.
TEST(NetProtocol, StripOutputsToOneDeviceMayNotShareAnLed) {
    const auto strip = [](int start, int pixels, std::string host = "192.0.2.7", int port = 4048) {
        NetworkOutputConfig c = DefaultConfig(*FindProtocol(NetProtocol::Ddp));
        c.host = std::move(host);
        c.port = port;
        c.start = start;
        c.pixels = pixels;
        return c;
    };
    NetworkOutputConfig off = strip(0, 1);
    off.enabled = false;
    struct Case {
        const char* what;
        std::vector<NetworkOutputConfig> list;
        std::vector<int> overlaps;
    };
    const Case cases[] = {
        {"the same LEDs", {strip(0, 3), strip(0, 3)}, {2, 1}},
        {"one LED in common: 0..53 and 53..", {strip(0, 3), strip(53, 1)}, {2, 1}},
        {"end to end: 0..53 and 54..71", {strip(0, 3), strip(54, 1)}, {0, 0}},
        {"another host or port",
         {strip(0, 3), strip(0, 3, "192.0.2.8"), strip(0, 3, "192.0.2.7", 4049)},
         {0, 0, 0}},
        {"a disabled one lights nothing", {strip(0, 3), off}, {0, 0}},
    };
    for (const Case& c : cases) {
        const ListCheck check = CheckList(c.list);
        EXPECT_EQ(check.shared.overlaps, c.overlaps) << c.what;
        for (size_t i = 0; i < c.list.size(); ++i) {
            EXPECT_EQ(check.problems[i] == ConfigProblem::OverlapsOutput, c.overlaps[i] != 0)
                << c.what << i;
        }
        EXPECT_EQ(check.shared.stream[1], 1u) << "strips never share a stream: " << c.what;
    }
}

// Every problem of an entry at once, the one the log reports first; the 18 channels not fitting
// after Start show beside a wrong key, not only once it is put right.
TEST(NetProtocol, AllProblemsOfAnEntryAtOnce) {
    using P = ConfigProblem;
    NetworkOutputConfig art = DefaultConfig(*FindProtocol(NetProtocol::ArtNet));
    art.host = "192.0.2.7";
    NetworkOutputConfig three = art;
    three.port = 70000;
    three.universe = 40000;
    three.start = 600;
    NetworkOutputConfig late = art;
    late.port = 0;
    late.start = 500;  // in range, but 18 slots do not fit after it
    NetworkOutputConfig ddp = DefaultConfig(*FindProtocol(NetProtocol::Ddp));
    ddp.pixels = 0;
    NetworkOutputConfig sacn = DefaultConfig(*FindProtocol(NetProtocol::Sacn));
    SetKeyNumber(sacn, kPriorityKey, 201);
    SetKeyNumber(sacn, kTtlKey, 0);
    struct Case {
        NetworkOutputConfig config;
        std::vector<ConfigProblem> problems;
    };
    const Case cases[] = {
        {art, {}},
        {three, {P::PortOutOfRange, P::UniverseOutOfRange, P::StartOutOfRange}},
        {late, {P::PortOutOfRange, P::ChannelsDoNotFit}},
        {ddp, {P::HostMissing, P::PixelsOutOfRange}},
        {sacn,
         {CheckConfig(sacn),
          CheckConfig(sacn) == P::TtlOutOfRange ? P::PriorityOutOfRange : P::TtlOutOfRange}},
    };
    for (const Case& c : cases) {
        const std::vector<ConfigProblem> got = ConfigProblems(c.config);
        EXPECT_EQ(got, c.problems) << c.config.protocol_text << " " << c.config.port;
        EXPECT_EQ(got.empty() ? P::None : got.front(), CheckConfig(c.config)) << "the log's first";
    }
}

TEST(NetProtocol, SacnKeysKeptOnlyWhenSetWithTheirDefaultsAndRanges) {
    const NetProtocolSpec& spec = *FindProtocol(NetProtocol::Sacn);
    NetworkOutputConfig c = DefaultConfig(spec);
    EXPECT_TRUE(c.more.empty()) << "nothing new in an entry of defaults";
    EXPECT_EQ(KeyNumber(c, kPriorityKey), 100);
    EXPECT_EQ(KeyNumber(c, kTtlKey), 1);
    EXPECT_EQ(KeyText(c, kInterfaceKey), "");
    for (const NetKeyUse& use : spec.keys) {
        EXPECT_EQ(KeyWritten(c, use), !use.only_when_set) << use.key->name;
    }
    struct Case {
        const NetKey* key;
        int value;
        ConfigProblem problem;
    };
    const Case cases[] = {
        {&kPriorityKey, 0, ConfigProblem::None},
        {&kPriorityKey, 200, ConfigProblem::None},
        {&kPriorityKey, 201, ConfigProblem::PriorityOutOfRange},
        {&kPriorityKey, -1, ConfigProblem::PriorityOutOfRange},
        {&kTtlKey, 255, ConfigProblem::None},
        {&kTtlKey, 0, ConfigProblem::TtlOutOfRange},
        {&kTtlKey, 256, ConfigProblem::TtlOutOfRange},
    };
    for (const Case& k : cases) {
        NetworkOutputConfig e = c;
        SetKeyNumber(e, *k.key, k.value);
        EXPECT_EQ(CheckConfig(e), k.problem) << k.key->name << " " << k.value;
        EXPECT_TRUE(KeyWritten(e, *FindKey(spec, *k.key)) || k.value == 1);
    }
    SetKeyNumber(c, kTtlKey, 5);
    SetKeyText(c, kInterfaceKey, "eth1");
    EXPECT_EQ(c.more.size(), 2u);
    SetKeyNumber(c, kTtlKey, 1);
    SetKeyText(c, kInterfaceKey, "");
    EXPECT_FALSE(KeyWritten(c, *FindKey(spec, kTtlKey))) << "a default is not written";
    EXPECT_EQ(c, DefaultConfig(spec)) << "set back to the defaults: the entry of a file without";
}

// Every protocol has Delay, kept only when set, in -500..2000 ms; outputs merged into one stream
// are held back as one, so all of them are refused while their delays differ.
TEST(NetProtocol, DelayOfEveryProtocolAndOfOneStream) {
    for (const NetProtocolSpec* spec : NetProtocols()) {
        NetworkOutputConfig c = DefaultConfig(*spec);
        c.host = "192.0.2.7";
        const NetKeyUse* use = FindKey(*spec, kDelayKey);
        ASSERT_NE(use, nullptr) << spec->protocol.Name();
        EXPECT_TRUE(use->only_when_set);
        EXPECT_EQ(KeyNumber(c, kDelayKey), 0);
        for (const auto& [ms, problem] :
             {std::pair{-500, ConfigProblem::None}, std::pair{2000, ConfigProblem::None},
              std::pair{-501, ConfigProblem::DelayOutOfRange},
              std::pair{2001, ConfigProblem::DelayOutOfRange}}) {
            NetworkOutputConfig e = c;
            SetKeyNumber(e, kDelayKey, ms);
            EXPECT_EQ(CheckConfig(e), problem) << spec->protocol.Name() << " " << ms;
        }
    }
    using L = SlotLayout;
    const NetProtocol sacn = NetProtocol::Sacn;
    auto delayed = [](NetworkOutputConfig c, int ms) {
        SetKeyNumber(c, kDelayKey, ms);
        return c;
    };
    const NetworkOutputConfig first = Slots(sacn, 1, L::Dimmer, 1);
    const NetworkOutputConfig second = Slots(sacn, 1, L::Dimmer, 19);
    const NetworkOutputConfig third = Slots(sacn, 1, L::Dimmer, 37);
    const ConfigProblem ok = ConfigProblem::None;
    const ConfigProblem differ = ConfigProblem::DelaysDiffer;
    struct Case {
        const char* what;
        std::vector<NetworkOutputConfig> list;
        std::vector<ConfigProblem> problems;
    };
    const Case cases[] = {
        {"the same delay: one stream", {delayed(first, 200), delayed(second, 200)}, {ok, ok}},
        {"an unset delay is 0", {delayed(first, 0), second}, {ok, ok}},
        {"one differs: all of the stream refused",
         {delayed(first, 200), second, delayed(third, 200)},
         {differ, differ, differ}},
        {"another universe may differ",
         {delayed(first, 200), Slots(sacn, 2, L::Dimmer, 1)},
         {ok, ok}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckList(c.list).problems, c.problems) << c.what;
    }
    EXPECT_EQ(ProblemText(ConfigProblem::DelaysDiffer),
              "another output to this universe has another delay");
}

// One universe is one packet: what it carries besides the slots (sACN's Priority, the stream's
// Delay) must agree across the destinations, else all of the universe is refused and says why.
TEST(NetProtocol, MembersOfOneUniverseAtOtherDestinationsAgreeOnWhatThePacketCarries) {
    using L = SlotLayout;
    const NetProtocol sacn = NetProtocol::Sacn;
    const auto with = [](NetworkOutputConfig c, const NetKey& key, int value) {
        SetKeyNumber(c, key, value);
        return c;
    };
    const NetworkOutputConfig unicast = Slots(sacn, 1, L::Dimmer, 1);
    const NetworkOutputConfig group = Slots(sacn, 1, L::Dimmer, 19, "");
    const NetworkOutputConfig other = Slots(sacn, 2, L::Dimmer, 19, "");
    const ConfigProblem ok = ConfigProblem::None;
    const ConfigProblem prio = ConfigProblem::PrioritiesDiffer;
    const ConfigProblem delay = ConfigProblem::DelaysDiffer;
    struct Case {
        const char* what;
        std::vector<NetworkOutputConfig> list;
        std::vector<ConfigProblem> problems;
    };
    const Case cases[] = {
        {"the same priority, one set and one by default",
         {with(unicast, kPriorityKey, 100), group},
         {ok, ok}},
        {"another priority to the group",
         {with(unicast, kPriorityKey, 150), group, other},
         {prio, prio, ok}},
        {"another delay to the group", {with(unicast, kDelayKey, 40), group}, {delay, delay}},
        {"another universe may differ", {with(unicast, kPriorityKey, 150), other}, {ok, ok}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckList(c.list).problems, c.problems) << c.what;
    }
    EXPECT_EQ(ProblemText(prio), "another output to this universe has another priority");
    EXPECT_EQ(prio.Key(), "ac232");
}

}  // namespace
}  // namespace orbilux
