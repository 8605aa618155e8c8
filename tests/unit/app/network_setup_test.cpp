// SPDX-License-Identifier: GPL-3.0-or-later
// The network lights as the program runs them: network.dat read at start, the sACN source id
// made once and kept, the outputs shown by the engine every cycle and darkened at exit, the
// dialog's save and the reload command.
#include "app/network_setup.h"

#include <gtest/gtest.h>

#include <thread>

#include "model/control_ids.h"
#include "platform/linux/network/ola_daemon.h"
#include "support/real_files.h"
#include "support/recording_network.h"
#include "support/wait_for.h"
#include "unit/app/engine_fakes.h"

namespace orbilux {
namespace {

using testing::Rig;
using testing::TempFolder;

struct Lights {
    Log log{LogLevel::Warn, [](std::string_view) {}};
    std::shared_ptr<RecordingNetwork> shared_net = std::make_shared<RecordingNetwork>();
    RecordingNetwork& net = *shared_net;
    std::shared_ptr<OlaDaemon> daemon = std::make_shared<OlaDaemon>();

    void WaitSending(const NetworkSetup& lights) {
        for (int i = 0; i < 300; ++i) {
            bool all = true;
            for (const auto& r : lights.Reports()) {
                all = all && r.state == NetState::Sending;
            }
            if (all) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "not sending";
    }
};

std::string CidOf(const TempFolder& dir) {
    PrefFile f{test_support::RealFiles()};
    EXPECT_TRUE(f.Open(dir.path + "/network.dat"));
    return f.GetText("CID", "");
}

TEST(NetworkSetup, CidTextRoundTripsAndRejectsAnythingElse) {
    Cid c;
    for (size_t i = 0; i < c.size(); ++i) {
        c[i] = static_cast<uint8_t>(i * 17);
    }
    EXPECT_EQ(CidText(c), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(CidFromText("00112233445566778899AABBCCDDEEFF"), c);
    for (const char* bad :
         {"", "0011", "00112233445566778899aabbccddeefg", "00112233445566778899aabbccddeeff0"}) {
        EXPECT_FALSE(CidFromText(bad).has_value()) << bad;
    }
}

TEST(NetworkSetup, TheSourceIdIsMadeOnceAndKept) {
    TempFolder dir;
    dir.Write("network.dat", "[Output1]\r\nProtocol = sACN\r\nHost = 192.0.2.7\r\n");
    std::vector<Cid> sent;
    for (int run = 0; run < 2; ++run) {
        Lights l;
        NetworkSetup lights(l.shared_net, l.daemon, test_support::RealFiles(), l.log);
        l.WaitSending(lights);
        LightFrame f;
        lights.Sink().Show(f);
        std::vector<RecordingNetwork::Datagram> datagrams;
        for (const auto& d : l.net.Sent()) {  // not the universe discovery
            if (d.host == "192.0.2.7") {
                datagrams.push_back(d);
            }
        }
        ASSERT_GE(datagrams.size(), 1u);
        const auto& p = datagrams[0].bytes;
        Cid c;
        std::copy(p.begin() + 22, p.begin() + 38, c.begin());
        sent.push_back(c);
    }
    const std::string kept = CidOf(dir);
    ASSERT_EQ(kept.size(), 32u);
    EXPECT_EQ(CidFromText(kept), sent[0]);
    EXPECT_EQ(sent[1], sent[0]) << "the second start uses the kept id";
    EXPECT_EQ((sent[0][6] & 0xF0), 0x40) << "a version 4 UUID";
}

TEST(NetworkSetup, TheSourceNameIsTheFilesOrMadeFromTheHostName) {
    struct Case {
        const char* top;  // network.dat's top section
        const char* host_name;
        std::string name;
    };
    const std::string long_host(60, 'h');
    const Case cases[] = {
        {"", "studio", "Orbilux on studio"},
        {"", "", "Orbilux"},
        {"Name = Stage left\r\n", "studio", "Stage left"},
        // 63 bytes at most, and never half a character: "\xC3\xA9" is one
        {"", "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh\xC3\xA9",
         "Orbilux on hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        dir.Write("network.dat",
                  std::string(c.top) + "[Output1]\r\nProtocol = sACN\r\nHost = 192.0.2.7\r\n");
        Lights l;
        NetworkSetup lights(l.shared_net, l.daemon, test_support::RealFiles(), l.log, c.host_name);
        l.WaitSending(lights);
        lights.Sink().Show(LightFrame{});
        const auto sent = l.net.Sent();
        ASSERT_FALSE(sent.empty());
        bool data = false;
        for (const auto& d : sent) {
            const std::string name(reinterpret_cast<const char*>(d.bytes.data()) + 44);
            EXPECT_EQ(name, c.name) << "to " << d.host;
            data = data || d.host == "192.0.2.7";
        }
        EXPECT_TRUE(data);
        EXPECT_EQ(CidOf(dir).size(), 32u);
    }
}

TEST(NetworkSetup, NoOutputsWriteNoFile) {
    TempFolder dir;
    Lights l;
    NetworkSetup lights(l.shared_net, l.daemon, test_support::RealFiles(), l.log);
    EXPECT_TRUE(lights.Reports().empty());
    EXPECT_FALSE(dir.Exists("network.dat"));
}

TEST(NetworkSetup, SaveWritesTheFileAndRunsTheNewListAtOnce) {
    TempFolder dir;
    Lights l;
    NetworkSetup lights(l.shared_net, l.daemon, test_support::RealFiles(), l.log);
    NetworkOutputConfig ddp;
    ddp.protocol = NetProtocol::Ddp;
    ddp.protocol_text = "DDP";
    ddp.host = "192.0.2.8";
    ddp.port = 4048;
    ddp.start = 0;
    ddp.pixels = 2;
    lights.Save({ddp});
    l.WaitSending(lights);
    ASSERT_EQ(lights.Reports().size(), 1u);
    EXPECT_EQ(lights.Reports()[0].config, ddp);
    const std::string text = dir.Read("network.dat");
    EXPECT_NE(text.find("[Output1]\r\nProtocol = DDP\r\nHost = 192.0.2.8\r\n"), std::string::npos)
        << text;
    EXPECT_EQ(CidOf(dir).size(), 32u);
    lights.Sink().Show(LightFrame{});
    ASSERT_EQ(l.net.Sent().size(), 1u);
    EXPECT_EQ(l.net.Sent()[0].bytes.size(), 10u + 18 * 2 * 3);
}

TEST(NetworkSetup, TheEngineShowsThemEveryCycleAndTheExitDarkensThemLast) {
    TempFolder dir;
    dir.Write("network.dat", "[Output1]\r\nProtocol = Art-Net\r\nHost = 192.0.2.7\r\n");
    dir.Write("effect.sdu", "\r\nRun\r\n100000000000000000\r\n010000000000000000\r\n");
    Lights l;
    NetworkSetup lights(l.shared_net, l.daemon, test_support::RealFiles(), l.log);
    l.WaitSending(lights);
    Rig rig;
    rig.extra_sinks.push_back(&lights.Sink());
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    rig.Cycles(30);
    const size_t during = l.net.Sent().size();
    EXPECT_GE(during, 3u) << "a frame at the first cycle and a keep-alive every ten";
    rig.engine->OnMenuItem(ids::kMenuExit);
    const auto sent = l.net.Sent();
    ASSERT_EQ(sent.size(), during + 1);
    EXPECT_EQ(std::vector<uint8_t>(sent.back().bytes.begin() + 18, sent.back().bytes.end()),
              std::vector<uint8_t>(512, 0));
    rig.Cycles(30);
    EXPECT_EQ(l.net.Sent().size(), during + 1) << "nothing after the final dark frame";
}

// The engine's hold-back reaches every sink on the program's one clock, the network outputs'
// too; the exit's dark frame goes out at once with frames still held, and nothing after it.
TEST(NetworkSetup, AHoldBackHoldsEverySinkAndTheExitIsLastWithFramesHeld) {
    TempFolder dir;
    dir.Write("network.dat", "[Output1]\r\nProtocol = Art-Net\r\nHost = 192.0.2.7\r\n");
    dir.Write("effect.sdu", "\r\nRun\r\n100000000000000000\r\n010000000000000000\r\n");
    testing::RecordingSink recording;
    OutputClock clock;
    Lights l;
    NetworkSetup lights(l.shared_net, l.daemon, test_support::RealFiles(), l.log, {}, nullptr,
                        &clock);
    l.WaitSending(lights);
    Rig rig;
    rig.extra_sinks = {&clock.Add(lights.Sink(), Feed::OwnTiming), &clock.Add(recording)};
    rig.network_lights = &lights;
    rig.clock = &clock;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    rig.engine->SetHoldBack(300);
    const auto start = std::chrono::steady_clock::now();
    for (int c = 1; c <= 10; ++c) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(50 * (c - 1)));
        rig.now_ms += 50;
        rig.Cycles(1);
        if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(250)) {
            EXPECT_EQ(recording.Shows(), 0) << "held, cycle " << c;
            EXPECT_TRUE(l.net.Sent().empty()) << "held, cycle " << c;
        }
    }
    ASSERT_TRUE(test_support::WaitFor([&] { return recording.Shows() > 0; }));
    ASSERT_GT(clock.Waiting(), 0u) << "frames still held at the exit";
    rig.engine->OnMenuItem(ids::kMenuExit);
    const auto sent = l.net.Sent();
    const int shown = recording.Shows();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(std::vector<uint8_t>(sent.back().bytes.begin() + 18, sent.back().bytes.end()),
              std::vector<uint8_t>(512, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past every held frame's time
    EXPECT_EQ(l.net.Sent().size(), sent.size()) << "nothing after the final dark frame";
    EXPECT_EQ(recording.Shows(), shown);
}

TEST(NetworkSetup, AReloadPostedFromAnyThreadReadsTheFileAgainOnTheUserInterfaceThread) {
    TempFolder dir;
    Lights l;
    NetworkSetup lights(l.shared_net, l.daemon, test_support::RealFiles(), l.log);
    Rig rig;
    rig.extra_sinks.push_back(&lights.Sink());
    rig.network_lights = &lights;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    ASSERT_TRUE(lights.Reports().empty());
    dir.Write("network.dat", "[Output1]\r\nProtocol = DDP\r\nHost = 192.0.2.8\r\nPixels = 2\r\n");
    std::thread([&] { rig.engine->Post(commands::ReloadNetworkLights{}); }).join();
    EXPECT_TRUE(lights.Reports().empty()) << "not on the posting thread";
    EXPECT_EQ(rig.RunUiWakes(), 1);
    ASSERT_EQ(lights.Reports().size(), 1u);
    EXPECT_EQ(lights.Reports()[0].config.host, "192.0.2.8");
    rig.engine->OnTimer(ids::kUsbPollTimer);
    const StateSnapshot shown = rig.engine->Snapshots().Read();
    ASSERT_EQ(shown.network_outputs.size(), 1u) << "a page sees the outputs with the poll";
    EXPECT_EQ(shown.network_outputs[0].config.host, "192.0.2.8");
    l.WaitSending(lights);
    const std::string cid = CidOf(dir);
    EXPECT_EQ(cid.size(), 32u) << "the running id is kept beside the new outputs";
    rig.Cycles(1);
    ASSERT_FALSE(l.net.Sent().empty());
    EXPECT_EQ(l.net.Sent().back().bytes.size(), 10u + 18 * 2 * 3);
    // Reloaded again, the same id stays and an emptied file runs no output.
    dir.Write("network.dat", "CID = " + cid + "\r\n");
    rig.engine->Post(commands::ReloadNetworkLights{});
    EXPECT_EQ(rig.RunUiWakes(), 1);
    EXPECT_TRUE(lights.Reports().empty());
    EXPECT_EQ(CidOf(dir), cid);
}

}  // namespace
}  // namespace orbilux
