// SPDX-License-Identifier: GPL-3.0-or-later
// Packets the sound-sync output makes from generated sound, read by a receiver that decodes them
// as WLED does (wled_audio_receiver.h): what WLED's effects see of pink noise at an ordinary
// level and in a quiet room, of tones and of digital silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analysis/spectrum.h"
#include "network/sound_sync_analysis.h"
#include "network/sound_sync_packet.h"
#include "support/fake_audio_input.h"
#include "support/signals.h"
#include "unit/network/wled_audio_receiver.h"

namespace orbilux {
namespace {

constexpr float kWledFirstBinHz = 22050.0f / 512.0f;  // 43.07 Hz: WLED's analysis starts here
constexpr int kHops[] = {kCycleHopMs, 25};            // the cycle's, and a hop of its own

struct Seen {
    SoundSyncFields analysis;  // SoundOfCycle's fields
    SoundSyncFields sent;      // the packet's fields as sent
    float major_peak = 0.0f;   // what WLED's effects read after this packet
    float magnitude = 0.0f;
    bool peak = false;
    std::array<uint8_t, kGeqChannelCount> geq{};
};

// `count` packets of `sound` (looped), one every `hop_ms` over the newest samples, made as the
// output makes them: the analysis's own packet, then the stream's state; each read by the
// receiver when it is sent. The low-tone beat is claimed every time: peaks must come from the
// sound.
std::vector<Seen> ThroughWled(std::vector<int16_t> sound, int count, int hop_ms = kCycleHopMs) {
    // 1102 samples a 50 ms hop, as the cycle reads: two 25 ms hops read the same samples.
    const size_t per_hop = static_cast<size_t>(hop_ms) * test::kSamplesPerCycle / kCycleHopMs;
    test::FakeAudioInput input(std::move(sound), per_hop);
    Spectrum spectrum;
    std::vector<float> mags(kSpectrumBinCount);
    SoundSyncStream stream(hop_ms);
    test::WledAudioReceiver wled;
    std::vector<Seen> seen;
    for (int n = 0; n < count; ++n) {
        AnalysisView a;
        a.input_level = spectrum.Read(input, mags.data());
        a.spectrum = mags;
        a.beats = {true, true, true};
        const SoundSyncFields analysis = SoundOfCycle(a);
        const SoundSyncPacket cycle = EncodeSoundSync(analysis);
        const SoundSyncPacket p = EncodeSoundSync(stream.Next(DecodeSoundSync(cycle)));
        const uint32_t now = 1000 + static_cast<uint32_t>(n * hop_ms);
        EXPECT_TRUE(wled.Receive(p, now)) << n;
        seen.push_back({analysis, DecodeSoundSync(p), wled.major_peak, wled.magnitude,
                        wled.sample_peak, wled.fft_result});
    }
    return seen;
}

float Median(std::vector<float> v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2.0f;
}

std::vector<int16_t> Pink(double dbfs) {
    return test::PinkNoise(dbfs, 65536, 7);
}

// The receiver takes exactly what WLED takes: the program's packets, and nothing else.
TEST(SoundSyncAsWledReadsIt, TheReceiverChecksAsWledDoes) {
    SoundSyncFields f;
    f.sample_peak = 1;
    f.fft_major_peak = 440.0f;
    const SoundSyncPacket sent = EncodeSoundSync(f);
    struct Case {
        const char* what;
        std::vector<uint8_t> datagram;
        bool fresh;
    };
    std::vector<uint8_t> v1_header(sent.begin(), sent.end()), open_header = v1_header;
    v1_header[4] = '1';
    open_header[5] = ' ';
    std::vector<uint8_t> longer(sent.begin(), sent.end()), shorter = longer;
    longer.push_back(0);
    shorter.pop_back();
    const Case cases[] = {
        {"as sent", std::vector<uint8_t>(sent.begin(), sent.end()), true},
        {"one byte more", longer, false},
        {"one byte less", shorter, false},
        {"v1 header", v1_header, false},
        {"no zero after the digits", open_header, false},
    };
    for (const Case& c : cases) {
        test::WledAudioReceiver wled;
        EXPECT_EQ(wled.Receive(c.datagram, 1000), c.fresh) << c.what;
        EXPECT_EQ(wled.major_peak, c.fresh ? 440.0f : 1.0f) << c.what;
        EXPECT_EQ(wled.sample_peak, c.fresh) << c.what;
    }
}

std::string Hop(int hop_ms) {
    return ", " + std::to_string(hop_ms) + " ms hop";
}

TEST(SoundSyncAsWledReadsIt, MajorPeakLiesInWledsRangeAndFollowsATone) {
    struct Case {
        const char* what;
        std::vector<int16_t> sound;
        float low_hz, high_hz;  // every packet's major peak within
    };
    const Case cases[] = {
        {"pink noise -20 dBFS", Pink(-20.0), kWledFirstBinHz, 11025.0f},
        {"pink noise -40 dBFS", Pink(-40.0), kWledFirstBinHz, 11025.0f},
        {"1 kHz tone", test::Sine(1000.0, -20.0, 22050), 997.0f, 1003.0f},
        {"60 Hz tone", test::Sine(60.0, -20.0, 22050), 58.0f, 62.0f},
        {"6 kHz tone", test::Sine(6000.0, -30.0, 22050), 5995.0f, 6005.0f},
        // Below WLED's first bin: the search does not go there.
        {"25 Hz tone", test::Sine(25.0, -20.0, 22050), kWledFirstBinHz, 11025.0f},
    };
    for (const int hop : kHops) {
        for (const Case& c : cases) {
            std::vector<float> peaks;
            for (const Seen& s : ThroughWled(c.sound, 120, hop)) {
                EXPECT_GE(s.major_peak, c.low_hz) << c.what << Hop(hop);
                EXPECT_LE(s.major_peak, c.high_hz) << c.what << Hop(hop);
                EXPECT_GT(s.magnitude, 0.0f) << c.what << Hop(hop);
                peaks.push_back(s.major_peak);
            }
            std::printf("%s%s: major peak median %.1f Hz, %.1f..%.1f\n", c.what, Hop(hop).c_str(),
                        Median(peaks), *std::min_element(peaks.begin(), peaks.end()),
                        *std::max_element(peaks.begin(), peaks.end()));
        }
    }
}

// WLED's sender with its gate closed: 1 Hz, magnitude 0, channels 0, no peak; also with a
// converter's dither (a spectrum of 2048 tiny random bins) and after sound, once the transform's
// 186 ms and the smoothed level's fall have passed.
TEST(SoundSyncAsWledReadsIt, DigitalSilenceReadsAsWledsClosedGate) {
    std::vector<int16_t> after_sound = Pink(-20.0);
    std::fill(after_sound.begin() + 11025, after_sound.end(), 0);  // half a second, then none
    std::vector<int16_t> dither(65536);
    std::mt19937 random(5);
    for (int16_t& v : dither) {
        v = static_cast<int16_t>(static_cast<int>(random() % 3) - 1);
    }
    struct Case {
        const char* what;
        std::vector<int16_t> sound;
        int silent_from_ms;  // every packet from here on is silence
    };
    const Case cases[] = {
        {"digital silence", std::vector<int16_t>(65536, 0), 0},
        {"1 LSB of dither", dither, 0},
        {"after sound", after_sound, 1000},
    };
    for (const int hop : kHops) {
        for (const Case& c : cases) {
            const auto seen = ThroughWled(c.sound, 2500 / hop, hop);
            for (size_t n = static_cast<size_t>(c.silent_from_ms / hop); n < seen.size(); ++n) {
                const Seen& s = seen[n];
                EXPECT_EQ(s.major_peak, 1.0f) << c.what << ", " << n << Hop(hop);
                EXPECT_EQ(s.magnitude, 0.0f) << c.what << ", " << n << Hop(hop);
                EXPECT_FALSE(s.peak) << c.what << ", " << n << Hop(hop);
                EXPECT_EQ(s.geq, (std::array<uint8_t, kGeqChannelCount>{})) << c.what << Hop(hop);
            }
        }
    }
    // The dither's own strongest bin lies anywhere: only the gate keeps it out.
    EXPECT_GT(ThroughWled(dither, 1)[0].analysis.fft_major_peak, 1.0f);
}

// WLED's peak: a volume over its threshold and a bin over its threshold, at most one a 100 ms.
TEST(SoundSyncAsWledReadsIt, PeaksComeFromLoudSoundNotFromAQuietRoom) {
    for (const int hop : kHops) {
        int quiet_peaks = 0;
        for (const Seen& s : ThroughWled(Pink(-40.0), 120, hop)) {
            quiet_peaks += s.sent.sample_peak;
            EXPECT_FALSE(s.peak) << Hop(hop);
            EXPECT_EQ(s.geq, (std::array<uint8_t, kGeqChannelCount>{})) << Hop(hop);
        }
        EXPECT_EQ(quiet_peaks, 0) << Hop(hop);
        for (const double dbfs : {-20.0, -10.0}) {
            const auto seen = ThroughWled(Pink(dbfs), 120, hop);
            int peaks = 0, last = -1000;
            for (int n = 0; n < static_cast<int>(seen.size()); ++n) {
                if (seen[static_cast<size_t>(n)].sent.sample_peak != 0) {
                    ++peaks;
                    EXPECT_GT((n - last) * hop, kPeakHoldOffMs)
                        << dbfs << " dBFS, " << n << Hop(hop);
                    EXPECT_TRUE(seen[static_cast<size_t>(n)].peak) << n << Hop(hop);
                    last = n;
                }
            }
            std::printf("pink noise %.0f dBFS%s: %d of 120 packets with a peak\n", dbfs,
                        Hop(hop).c_str(), peaks);
            EXPECT_GT(peaks, 0) << dbfs << Hop(hop);
        }
    }
}

// WLED's pink-noise weights are there to make pink noise flat across the 16 channels.
TEST(SoundSyncAsWledReadsIt, PinkNoiseIsFlatAcrossTheChannels) {
    for (const int hop : kHops) {
        for (const uint32_t seed : {7u, 8u}) {
            const auto seen = ThroughWled(test::PinkNoise(-20.0, 65536, seed), 120, hop);
            std::vector<float> medians;
            std::string row;
            for (size_t i = 0; i < kGeqChannelCount; ++i) {
                std::vector<float> v;
                for (const Seen& s : seen) {
                    v.push_back(s.geq[i]);
                }
                medians.push_back(Median(v));
                row += " " + std::to_string(static_cast<int>(medians.back()));
            }
            const float median = Median(medians);
            std::printf("pink noise -20 dBFS, seed %u%s, channel medians:%s (median %.1f)\n", seed,
                        Hop(hop).c_str(), row.c_str(), median);
            for (size_t i = 0; i < kGeqChannelCount; ++i) {
                EXPECT_GE(medians[i], median / 2) << "channel " << i << Hop(hop);
                EXPECT_LE(medians[i], median * 2) << "channel " << i << Hop(hop);
            }
        }
    }
}

// A second analysis at a 25 ms hop reads the same samples as the cycle at every other hop, and
// gives the same fields there.
TEST(SoundSyncAsWledReadsIt, A25msHopAnalysesTheCyclesSamplesAlike) {
    const std::vector<int16_t> music = Pink(-14.0);
    const auto cycle = ThroughWled(music, 40);
    const auto hop = ThroughWled(music, 80, 25);
    for (size_t n = 0; n < cycle.size(); ++n) {
        const SoundSyncFields& a = cycle[n].analysis;
        const SoundSyncFields& b = hop[2 * n].analysis;
        EXPECT_EQ(EncodeSoundSync(a), EncodeSoundSync(b)) << n;
        EXPECT_NE(EncodeSoundSync(hop[2 * n + 1].analysis), EncodeSoundSync(b)) << n;
    }
}

}  // namespace
}  // namespace orbilux
