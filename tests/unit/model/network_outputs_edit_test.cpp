// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog's rows without a widget: what a protocol switch keeps and brings, typed values
// refused or taken, each row's status against the program's reports, a strip's length and the
// layout picture's numbers.
#include "model/network_outputs_edit.h"

#include <gtest/gtest.h>

namespace orbilux {
namespace {

NetworkOutputConfig Entry(const NetProtocolSpec& spec, const std::string& host = "192.0.2.9") {
    NetworkOutputConfig c = DefaultConfig(spec);
    c.host = host;
    return c;
}

// A row switched to another protocol takes that protocol's Port, Universe and Start; the keys
// the new one lacks keep their values for a switch back, and no entry carries a key of another
// protocol. An unknown protocol stays offered as it was read.
TEST(NetworkOutputsEdit, AProtocolSwitchBringsDefaultsAndKeepsTheRest) {
    NetworkOutputsEdit edit;
    NetworkOutputConfig sacn = Entry(kSacnProtocol);
    SetKeyNumber(sacn, kPriorityKey, 150);
    NetworkOutputConfig future = Entry(kArtNetProtocol);
    future.protocol = NetProtocol::Unknown;
    future.protocol_text = "KiNET";
    edit.Load({sacn, future});
    EXPECT_FALSE(edit.Changed());
    EXPECT_EQ(edit.Entries(), (std::vector{sacn, future})) << "read back as given";

    const size_t ddp = 2;  // kDdpProtocol's place in the table
    ASSERT_EQ(NetProtocols()[ddp], &kDdpProtocol);
    edit.ChooseProtocol(0, ddp);
    EXPECT_TRUE(edit.Changed());
    const NetworkOutputConfig as_ddp = edit.Entry(0);
    EXPECT_EQ(as_ddp.protocol, NetProtocol::Ddp);
    EXPECT_EQ(as_ddp.port, 4048);
    EXPECT_EQ(as_ddp.start, 0);
    EXPECT_EQ(as_ddp.host, "192.0.2.9") << "Host does not follow the protocol";
    EXPECT_TRUE(as_ddp.more.empty()) << "no sACN priority on a DDP entry";
    EXPECT_FALSE(edit.Field(0, kPriorityKey).applies);
    EXPECT_EQ(edit.Field(0, kPriorityKey).value, "150") << "kept for a switch back";
    edit.ChooseProtocol(0, 0);
    EXPECT_EQ(KeyNumber(edit.Entry(0), kPriorityKey), 150);
    EXPECT_EQ(edit.Entry(0).port, 5568);

    EXPECT_EQ(edit.ProtocolChoices(1).back(), "KiNET");
    EXPECT_EQ(edit.ProtocolChoice(1), NetProtocols().size());
    edit.ChooseProtocol(1, 1);
    edit.ChooseProtocol(1, NetProtocols().size());
    EXPECT_EQ(edit.Entry(1), future) << "back to the protocol it was read with";
    edit.Remove(0);
    EXPECT_EQ(edit.Entries(), std::vector{future});
}

TEST(NetworkOutputsEdit, TypedValuesAreTakenOrRefused) {
    NetworkOutputsEdit edit;
    edit.Load({Entry(kArtNetProtocol)});
    const struct {
        const NetKey* key;
        const char* typed;
        bool taken;
        const char* shown;
    } cases[] = {
        {&kPortKey, "70000", true, "70000"},  // out of range is taken; the status says so
        {&kPortKey, " 0042 ", true, "42"},
        {&kPortKey, "+7", true, "7"},
        {&kPortKey, "abc", false, "7"},
        {&kPortKey, "", false, "7"},
        {&kPortKey, "99999999999", false, "7"},
        {&kHostKey, "  node.local ", true, "node.local"},
        {&kHostKey, "", true, ""},
        {&kEnabledKey, "0", true, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(edit.SetValue(0, *c.key, c.typed), c.taken) << c.typed;
        EXPECT_EQ(edit.Field(0, *c.key).value, c.shown) << c.typed;
    }
    EXPECT_FALSE(edit.Entry(0).enabled);
    EXPECT_EQ(edit.Entry(0).port, 7);
}

// As saved, a row shows the program's report; changed, its own check, with the fields that the
// problem is about.
TEST(NetworkOutputsEdit, StatusesFollowTheReportsUntilARowChanges) {
    NetworkOutputsEdit edit;
    const NetworkOutputConfig a = Entry(kArtNetProtocol);
    const NetworkOutputConfig b = Entry(kSacnProtocol, "");
    edit.Load({a, b, a});
    const std::vector<NetworkOutputReport> reports = {{a, NetState::Sending, ConfigProblem::None},
                                                      {b, NetState::HostDown, ConfigProblem::None},
                                                      {a, NetState::Disabled, ConfigProblem::None}};
    auto s = edit.Statuses(reports);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(s[0].as_saved);
    EXPECT_EQ(s[0].report, &reports[0]);
    EXPECT_EQ(s[0].mark, RowMark::Sending);
    EXPECT_EQ(s[1].mark, RowMark::Problem);
    EXPECT_EQ(s[2].mark, RowMark::Inactive);

    ASSERT_TRUE(edit.SetValue(0, kHostKey, ""));
    ASSERT_TRUE(edit.SetValue(1, kUniverseKey, "64000"));
    ASSERT_TRUE(edit.SetValue(2, kPortKey, "6455"));
    s = edit.Statuses(reports);
    EXPECT_FALSE(s[0].as_saved);
    EXPECT_EQ(s[0].report, nullptr);
    EXPECT_EQ(s[0].problem, ConfigProblem::HostMissing);
    EXPECT_EQ(s[0].bad, std::vector<const NetKey*>{&kHostKey});
    EXPECT_EQ(s[0].mark, RowMark::Problem);
    EXPECT_EQ(s[1].problem, ConfigProblem::UniverseOutOfRange);
    EXPECT_EQ(s[1].bad, std::vector<const NetKey*>{&kUniverseKey});
    EXPECT_EQ(s[2].problem, ConfigProblem::None);
    EXPECT_TRUE(s[2].bad.empty());
    EXPECT_EQ(s[2].mark, RowMark::Inactive) << "not saved yet";
    EXPECT_FALSE(edit.Statuses({})[2].as_saved) << "a row the program does not run yet";
}

// A row shows every problem it has, and every field they are about; an overlap names the
// other row, and a DDP output counts as well as the slot protocols.
TEST(NetworkOutputsEdit, ARowShowsAllItsProblems) {
    NetworkOutputsEdit edit;
    NetworkOutputConfig art = Entry(kArtNetProtocol);
    art.port = 70000;
    art.universe = 40000;
    art.start = 600;
    const NetworkOutputConfig ddp = Entry(kDdpProtocol);
    edit.Load({art, ddp, ddp});
    const std::vector<NetworkOutputReport> reports = {
        {art, NetState::Invalid, ConfigProblem::PortOutOfRange},
        {ddp, NetState::Invalid, ConfigProblem::OverlapsOutput, {}, 3},
        {ddp, NetState::Invalid, ConfigProblem::OverlapsOutput, {}, 2}};
    const auto s = edit.Statuses(reports);
    EXPECT_TRUE(s[0].as_saved) << "the program's report, and the row's own list beside it";
    EXPECT_EQ(s[0].problems,
              (std::vector{ConfigProblem::PortOutOfRange, ConfigProblem::UniverseOutOfRange,
                           ConfigProblem::StartOutOfRange}));
    EXPECT_EQ(s[0].bad, (std::vector<const NetKey*>{&kPortKey, &kUniverseKey, &kStartKey}));
    EXPECT_EQ(s[1].problems, std::vector{ConfigProblem::OverlapsOutput});
    EXPECT_EQ(s[1].overlaps, 3);
    EXPECT_EQ(s[2].overlaps, 2);
    EXPECT_EQ(s[1].mark, RowMark::Problem);

    ASSERT_TRUE(edit.SetValue(2, kStartKey, "54"));  // after the first strip's 54 LEDs
    const auto mended = edit.Statuses(reports);
    EXPECT_TRUE(mended[1].problems.empty());
    EXPECT_EQ(mended[2].problem, ConfigProblem::None);
    EXPECT_EQ(mended[2].overlaps, 0);
}

// A row switched to DDP takes Pixels = auto, as Find's do; "auto" is typed in any case; the
// picture shares the strip's length (60: LEDs 0..59 all lit, channel 3 on 6..9).
// WLEDs Find found, handed to a sound-sync row, become its Targets one by one, each once; other
// rows and other lights are left to be added as rows.
TEST(NetworkOutputsEdit, FoundWledsBecomeASoundSyncRowsTargets) {
    NetworkOutputsEdit edit;
    edit.Load({Entry(kSoundSyncProtocol, ""), Entry(kDdpProtocol)});
    const NetworkOutputConfig kitchen = Entry(kDdpProtocol, "192.0.2.5");
    const NetworkOutputConfig hall = Entry(kDdpProtocol, "192.0.2.6");
    EXPECT_TRUE(edit.AddTarget(0, kitchen));
    EXPECT_TRUE(edit.AddTarget(0, hall));
    EXPECT_FALSE(edit.AddTarget(0, kitchen)) << "a target once";
    EXPECT_FALSE(edit.AddTarget(0, Entry(kArtNetProtocol, "192.0.2.7"))) << "no WLED";
    EXPECT_FALSE(edit.AddTarget(1, kitchen)) << "a strip row";
    EXPECT_FALSE(edit.AddTarget(2, kitchen)) << "no such row";
    EXPECT_EQ(KeyText(edit.Entry(0), kTargetsKey), "192.0.2.5, 192.0.2.6");
    EXPECT_EQ(KeyText(edit.Entry(1), kTargetsKey), "") << "only sound sync has targets";
    EXPECT_EQ(edit.Size(), 2u);
}

TEST(NetworkOutputsEdit, ANewStripRowSharesTheWholeStrip) {
    NetworkOutputsEdit edit;
    edit.Load({Entry(kSacnProtocol)});
    edit.ChooseProtocol(0, 2);
    ASSERT_EQ(&edit.Spec(0), &kDdpProtocol);
    EXPECT_EQ(edit.Field(0, kPixelsKey).value, "auto");
    EXPECT_EQ(edit.Entry(0).pixels, kAutoPixels);
    ASSERT_TRUE(edit.SetValue(0, kPixelsKey, "5"));
    EXPECT_EQ(edit.Entry(0).pixels, 5);
    ASSERT_TRUE(edit.SetValue(0, kPixelsKey, " Auto "));
    EXPECT_EQ(edit.Field(0, kPixelsKey).value, "auto");
    EXPECT_FALSE(edit.SetValue(0, kPixelsKey, "automatic"));
    RowPicture p = edit.Picture(0);
    EXPECT_EQ(p.cells.size(), 54u) << "3 a channel until the strip's length is known";
    edit.SetStripLength(0, 60);
    EXPECT_EQ(edit.Entry(0).pixels, kAutoPixels) << "a length leaves auto as it is";
    p = edit.Picture(0);
    ASSERT_EQ(p.cells.size(), 60u);
    EXPECT_EQ(p.dark, 0);
    EXPECT_EQ(p.last, 59);
    EXPECT_EQ(std::vector<int>(p.cells.begin() + 6, p.cells.begin() + 11),
              (std::vector<int>{3, 3, 3, 3, 4}));
}

// A strip's length sets Pixels from Start; a slot protocol has none. The picture's numbers are
// those of its caption.
TEST(NetworkOutputsEdit, AStripsLengthSetsPixelsAndThePictureShowsIt) {
    NetworkOutputsEdit edit;
    NetworkOutputConfig node = Entry(kArtNetProtocol);
    node.layout = SlotLayout::Rgb;
    node.start = 10;
    edit.Load({Entry(kDdpProtocol), node});
    edit.SetStripLength(0, 40);
    EXPECT_EQ(edit.StripLength(0), 40);
    EXPECT_EQ(edit.Entry(0).pixels, 2);
    RowPicture p = edit.Picture(0);
    EXPECT_TRUE(p.strip);
    EXPECT_EQ(p.cells.size(), 40u);
    EXPECT_EQ(std::vector<int>({p.first, p.last, p.per_channel, p.dark}),
              std::vector<int>({0, 35, 2, 4}));
    ASSERT_TRUE(edit.SetValue(0, kStartKey, "30"));
    edit.SetStripLength(0, 40);
    EXPECT_EQ(edit.Entry(0).pixels, 1) << "at least one LED a channel";
    edit.SetStripLength(0, 0);
    EXPECT_EQ(edit.Entry(0).pixels, 1) << "no length leaves Pixels";

    edit.SetStripLength(1, 40);
    EXPECT_EQ(edit.StripLength(1), 0) << "a DMX node has no strip";
    p = edit.Picture(1);
    EXPECT_FALSE(p.strip);
    EXPECT_EQ(p.cells.size(), 81u);
    EXPECT_EQ(std::vector<int>({p.first, p.last, p.per_channel}), std::vector<int>({10, 63, 3}));
    EXPECT_EQ(p.cells[9], 1);
    EXPECT_EQ(p.cells[62], 18);
    EXPECT_EQ(p.cells[63], 0);
    EXPECT_TRUE(LitChannels(Entry(kSoundSyncProtocol), 0).empty()) << "sound has no layout";
}

// The strip's length: a typed one is the row's Length (in its entry, so Save keeps it) while the
// device reports none; once the row as saved has a WLED's answer, the device's count is shown,
// typing is refused, and auto shares it. Clearing the Length leaves the entry as an old file's.
TEST(NetworkOutputsEdit, TheStripLengthIsTheDevicesElseTheTypedOne) {
    NetworkOutputsEdit edit;
    NetworkOutputConfig strip = NewConfig(kDdpProtocol);
    strip.host = "192.0.2.9";
    edit.Load({strip});
    edit.SetStripLength(0, 40);
    EXPECT_EQ(edit.Entry(0).more.at("Length"), "40") << "stored as a key of the output";
    EXPECT_EQ(edit.Picture(0).cells.size(), 40u);
    edit.SetStripLength(0, 0);
    EXPECT_EQ(edit.Entry(0), strip) << "no length, no key";

    const DeviceInfo wled{DeviceInfo::Answer::Answered, true, "Kitchen", "0.14.4", 60};
    const std::vector<NetworkOutputReport> reports = {
        {strip, NetState::Sending, ConfigProblem::None, wled}};
    edit.TakeDevices(reports);
    EXPECT_TRUE(edit.StripLengthFromDevice(0));
    EXPECT_EQ(edit.StripLength(0), 60);
    edit.SetStripLength(0, 30);
    EXPECT_EQ(edit.StripLength(0), 60) << "the device's count stands";
    EXPECT_EQ(edit.Entry(0), strip);
    EXPECT_EQ(edit.Picture(0).cells.size(), 60u);
    EXPECT_EQ(edit.Picture(0).dark, 0) << "auto shares the device's whole strip";
    ASSERT_TRUE(edit.SetValue(0, kStartKey, "6"));
    edit.TakeDevices(reports);
    EXPECT_EQ(edit.StripLength(0), 60) << "edited, it is still that device's strip";
    ASSERT_TRUE(edit.SetValue(0, kHostKey, "192.0.2.10"));
    edit.TakeDevices(reports);
    EXPECT_EQ(edit.StripLength(0), 0) << "another host, another strip";
    ASSERT_TRUE(edit.SetValue(0, kHostKey, "192.0.2.9"));
    ASSERT_TRUE(edit.SetValue(0, kStartKey, "0"));

    const DeviceInfo silent{DeviceInfo::Answer::NoAnswer, false, "", "", 0};
    edit.TakeDevices({{strip, NetState::Sending, ConfigProblem::None, silent}});
    EXPECT_FALSE(edit.StripLengthFromDevice(0));
    EXPECT_EQ(edit.StripLength(0), 0);
}

// Order in the picture's cells, the caption's numbers and the strip length's Pixels: reverse puts
// channel 18 first; mirror lays 1..18..1 over twice the slots or LEDs, or over the shared
// strip's halves. A word other than the three is a problem of the row, in red.
TEST(NetworkOutputsEdit, OrderReversesOrMirrorsThePicture) {
    NetworkOutputsEdit edit;
    NetworkOutputConfig node = Entry(kArtNetProtocol);
    NetworkOutputConfig strip = Entry(kDdpProtocol);
    strip.pixels = 2;
    edit.Load({node, strip});
    ASSERT_TRUE(edit.SetValue(0, kOrderKey, "reverse"));
    RowPicture p = edit.Picture(0);
    EXPECT_EQ(p.cells[0], 18);
    EXPECT_EQ(p.cells[17], 1);
    EXPECT_EQ(p.last, 18);
    ASSERT_TRUE(edit.SetValue(0, kOrderKey, "Mirror"));
    p = edit.Picture(0);
    EXPECT_EQ(p.last, 36) << "every channel twice";
    EXPECT_EQ(std::vector<int>(p.cells.begin() + 16, p.cells.begin() + 20),
              (std::vector<int>{17, 18, 18, 17}));
    EXPECT_EQ(p.cells[35], 1);
    EXPECT_EQ(p.cells[36], 0);

    ASSERT_TRUE(edit.SetValue(1, kOrderKey, "mirror"));
    p = edit.Picture(1);
    EXPECT_EQ(std::vector<int>({p.first, p.last, p.per_channel}), std::vector<int>({0, 71, 2}));
    EXPECT_EQ(std::vector<int>(p.cells.begin() + 34, p.cells.begin() + 38),
              (std::vector<int>{18, 18, 18, 18}));
    edit.SetStripLength(1, 144);
    EXPECT_EQ(edit.Entry(1).pixels, 4) << "144 LEDs mirrored: 4 a channel on each side";
    ASSERT_TRUE(edit.SetValue(1, kPixelsKey, "auto"));
    p = edit.Picture(1);
    EXPECT_EQ(p.dark, 0);
    EXPECT_EQ(p.cells.front(), 1);
    EXPECT_EQ(p.cells.back(), 1);
    EXPECT_EQ(p.cells[71], 18);
    EXPECT_EQ(p.cells[72], 18);

    ASSERT_TRUE(edit.SetValue(0, kOrderKey, "backwards"));
    const std::vector<RowStatus> s = edit.Statuses({});
    EXPECT_EQ(s[0].problems, std::vector<ConfigProblem>{ConfigProblem::UnknownOrder});
    EXPECT_EQ(s[0].bad, std::vector<const NetKey*>{&kOrderKey});
    ASSERT_TRUE(edit.SetValue(0, kOrderKey, "forward"));
    EXPECT_EQ(edit.Entry(0), node) << "forward is no key in the file";
}

// A row is named by its device while it is as saved and the device said its name, else by its
// host.
TEST(NetworkOutputsEdit, ARowIsNamedByItsDeviceElseItsHost) {
    NetworkOutputsEdit edit;
    const NetworkOutputConfig strip = Entry(kDdpProtocol, "192.0.2.5");
    edit.Load({strip, Entry(kSacnProtocol, "")});
    const DeviceInfo wled{DeviceInfo::Answer::Answered, true, "Kitchen", "0.14.4", 60};
    const std::vector<NetworkOutputReport> reports = {
        {strip, NetState::Sending, ConfigProblem::None, wled},
        {Entry(kSacnProtocol, ""), NetState::Sending, ConfigProblem::None}};
    std::vector<RowStatus> s = edit.Statuses(reports);
    EXPECT_EQ(edit.Name(0, s[0]).device, "Kitchen");
    EXPECT_EQ(edit.Name(0, s[0]).host, "192.0.2.5");
    EXPECT_EQ(edit.Name(1, s[1]).device, "");
    EXPECT_EQ(edit.Name(1, s[1]).host, "");
    EXPECT_TRUE(edit.Name(1, s[1]).multicast) << "sACN to its group";
    EXPECT_FALSE(edit.Name(0, s[0]).multicast);
    ASSERT_TRUE(edit.SetValue(0, kHostKey, " 192.0.2.6 "));
    s = edit.Statuses(reports);
    EXPECT_EQ(edit.Name(0, s[0]).device, "") << "a changed row is no longer that device";
    EXPECT_EQ(edit.Name(0, s[0]).host, "192.0.2.6");
}

}  // namespace
}  // namespace orbilux
