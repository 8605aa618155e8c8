// The protocol descriptors as the reader, the checks and the dialog use them: every protocol of
// the table is found by its name in any case and runs with its own defaults once it has a host
// where it needs one, and a protocol's own keys (ones no field holds) keep their values by name.
#include "model/net_protocol.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orbilux
