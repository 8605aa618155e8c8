// SPDX-License-Identifier: GPL-3.0-or-later
// The sound-sync packet against a byte table written from WLED's audio-sync v2 layout, the
// stream's state, and the GEQ channels from the real spectrum of generated sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/spectrum.h"
#include "network/sound_sync_analysis.h"
#include "network/sound_sync_packet.h"
#include "support/fake_audio_input.h"
#include "support/signals.h"

namespace orbilux {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Slice(const SoundSyncPacket& p, size_t from, size_t count) {
    return Bytes(p.begin() + static_cast<std::ptrdiff_t>(from),
                 p.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST(SoundSyncPacket, EveryFieldAtItsOffsetLittleEndian) {
    SoundSyncFields f;
    f.pressure = 0x1234;
    f.sample_raw = 127.5f;
    f.sample_smooth = 102.0f;
    f.sample_peak = 1;
    f.frame_counter = 200;
    for (int i = 0; i < kGeqChannelCount; ++i) {
        f.geq[static_cast<size_t>(i)] = 10 * i + 3;
    }
    f.geq[14] = 254;
    f.geq[15] = 999;
    f.zero_crossings = 0xBEEF;
    f.fft_magnitude = 1.0f;
    f.fft_major_peak = 1.0f;
    const SoundSyncPacket p = EncodeSoundSync(f);
    ASSERT_EQ(p.size(), 44u);
    EXPECT_EQ(Slice(p, 0, 6), (Bytes{'0', '0', '0', '0', '2', 0x00}));
    EXPECT_EQ(Slice(p, 6, 2), (Bytes{0x34, 0x12}));
    EXPECT_EQ(Slice(p, 8, 4), (Bytes{0x00, 0x00, 0xFF, 0x42}));   // 127.5
    EXPECT_EQ(Slice(p, 12, 4), (Bytes{0x00, 0x00, 0xCC, 0x42}));  // 102.0
    EXPECT_EQ(p[16], 1);
    EXPECT_EQ(p[17], 200);
    EXPECT_EQ(Slice(p, 18, 16),
              (Bytes{3, 13, 23, 33, 43, 53, 63, 73, 83, 93, 103, 113, 123, 133, 254, 254}));
    EXPECT_EQ(Slice(p, 34, 2), (Bytes{0xEF, 0xBE}));
    EXPECT_EQ(Slice(p, 36, 4), (Bytes{0x00, 0x00, 0x80, 0x3F}));  // 1.0
    EXPECT_EQ(Slice(p, 40, 4), (Bytes{0x00, 0x00, 0x80, 0x3F}));  // 1.0
    const SoundSyncFields back = DecodeSoundSync(p);
    EXPECT_EQ(back.sample_raw, 127.5f);
    EXPECT_EQ(back.zero_crossings, 0xBEEF);
    EXPECT_EQ(back.geq[15], 254);
}

TEST(SoundSyncPacket, ValuesPastTheirRangesAreClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float level, magnitude, peak_hz;
        int geq;
        Bytes level_bytes, magnitude_bytes, peak_bytes;
        uint8_t geq_byte;
    };
    const Bytes zero = {0, 0, 0, 0}, one = {0x00, 0x00, 0x80, 0x3F};
    const Bytes top = {0x00, 0x44, 0x2C, 0x46};  // 11025.0
    const Case cases[] = {
        {"above the top", 1.0f, 1.0f, 20000.0f, 255, one, one, top, 254},
        {"below the bottom", -3.0f, -1.0f, 0.0f, -5, zero, zero, one, 0},
        {"not a number", nan, nan, nan, 0, zero, zero, one, 0},
        {"at the edges", 0.0f, 0.0f, 11025.0f, 254, zero, zero, top, 254},
    };
    for (const Case& c : cases) {
        SoundSyncFields f;
        f.sample_raw = c.level;
        f.sample_smooth = c.level;
        f.fft_magnitude = c.magnitude;
        f.fft_major_peak = c.peak_hz;
        f.geq.fill(c.geq);
        const SoundSyncPacket p = EncodeSoundSync(f);
        EXPECT_EQ(Slice(p, 8, 4), c.level_bytes) << c.what;
        EXPECT_EQ(Slice(p, 12, 4), c.level_bytes) << c.what;
        EXPECT_EQ(Slice(p, 36, 4), c.magnitude_bytes) << c.what;
        EXPECT_EQ(Slice(p, 40, 4), c.peak_bytes) << c.what;
        EXPECT_EQ(Slice(p, 18, 16), Bytes(16, c.geq_byte)) << c.what;
    }
}

TEST(SoundSyncStream, CounterWrapsBeatRisesOnceAndLevelIsSmoothed) {
    SoundSyncStream stream;
    // The low-tone beat flag of each cycle, and the peak the packet must carry.
    const bool beat[] = {false, true, true, false, true, false, false, true};
    const uint8_t peak[] = {0, 1, 0, 0, 1, 0, 0, 1};
    for (int n = 0; n < 257; ++n) {
        SoundSyncFields cycle;
        cycle.sample_raw = n == 0 ? 127.5f : 0.0f;
        cycle.sample_peak = beat[n % 8] ? 1 : 0;
        const SoundSyncFields f = stream.Next(cycle);
        const SoundSyncPacket p = EncodeSoundSync(f);
        EXPECT_EQ(p[17], n % 256) << n;
        if (n < 8) {
            EXPECT_EQ(p[16], peak[n]) << n;
        }
        if (n == 0) {
            EXPECT_EQ(Slice(p, 12, 4), (Bytes{0x00, 0x00, 0xCC, 0x42}));  // 102.0 = 0.8 x 127.5
        } else if (n == 1) {
            EXPECT_FLOAT_EQ(f.sample_smooth, 102.0f * SoundSyncStream::kSmoothKept);
        }
    }
}

TEST(SoundOfCycle, AFixedAnalysisGivesItsLevelChannelAndPeak) {
    std::vector<float> spectrum(kSpectrumBinCount, 0.0f);
    spectrum[186] = 0.1f;  // 1001.3 Hz, in the channel of 818..1120 Hz
    AnalysisView a;
    a.input_level = 16384;
    a.beats = {true, false, false};
    a.spectrum = spectrum;
    const SoundSyncFields f = SoundOfCycle(a);
    EXPECT_EQ(f.sample_raw, 127.5f);
    EXPECT_EQ(f.sample_peak, 1);
    // 0.1 x 32 x 96 / 8 WLED bins x 1.63 x 0.46 x 1.5625 = 45.0; sqrt(45.0 x 0.38 - 6) x
    // (0.85 + 7 / 4.5) x 255 / 16 = 127.7
    std::array<int, kGeqChannelCount> geq{};
    geq[7] = 127;
    EXPECT_EQ(f.geq, geq);
    EXPECT_NEAR(f.fft_major_peak, 1001.29f, 0.01f);
    EXPECT_NEAR(f.fft_magnitude, 0.1f * 4 * 256 * 0.2810639f * 96, 0.5f);

    a.spectrum[185] = 0.05f;  // a neighbour pulls the peak towards itself
    EXPECT_LT(SoundOfCycle(a).fft_major_peak, 1001.0f);

    const AnalysisView none;  // no samples: silence
    const SoundSyncFields quiet = SoundOfCycle(none);
    EXPECT_EQ(quiet.sample_raw, 0.0f);
    EXPECT_EQ(quiet.geq, (std::array<int, kGeqChannelCount>{}));
    EXPECT_EQ(quiet.fft_magnitude, 0.0f);
    EXPECT_EQ(quiet.fft_major_peak, kMinMajorPeakHz);
}

// The channels of one cycle of `samples` through the program's own spectrum.
std::array<int, kGeqChannelCount> ChannelsOf(std::vector<int16_t> samples) {
    test::FakeAudioInput input(std::move(samples), test::kSamplesPerCycle);
    Spectrum spectrum;
    std::vector<float> mags(kSpectrumBinCount);
    AnalysisView a;
    a.input_level = spectrum.Read(input, mags.data());
    a.spectrum = mags;
    return SoundOfCycle(a).geq;
}

TEST(GeqChannels, ASineAtEachRangesCentreIsLargestInItsChannel) {
    for (size_t i = 0; i < kGeqRanges.size(); ++i) {
        const double hz = (kGeqRanges[i].low_hz + kGeqRanges[i].high_hz) / 2.0;
        for (const double dbfs : {-15.0, -12.0, -6.0}) {
            const auto geq = ChannelsOf(test::Sine(hz, dbfs, 16384));
            const auto largest = std::max_element(geq.begin(), geq.end());
            EXPECT_EQ(largest - geq.begin(), static_cast<std::ptrdiff_t>(i))
                << hz << " Hz at " << dbfs << " dBFS";
            EXPECT_GT(*largest, 0) << hz << " Hz at " << dbfs << " dBFS";
            for (size_t j = 0; j < geq.size(); ++j) {
                if (j != i) {
                    EXPECT_LT(geq[j], *largest) << hz << " Hz, channel " << j;
                }
            }
        }
    }
}

TEST(GeqChannels, SilenceAndNoSamplesGiveAllZero) {
    EXPECT_EQ(ChannelsOf(std::vector<int16_t>(16384, 0)), (std::array<int, kGeqChannelCount>{}));
    EXPECT_EQ(GeqChannels({}), (std::array<int, kGeqChannelCount>{}));
}

// The calibration: an ordinary level fills the middle, a quiet room stays dark, louder is more.
TEST(GeqChannels, PinkNoiseFillsTheRangeAsMusicDoes) {
    std::array<int, kGeqChannelCount> quieter{};
    for (const double dbfs : {-40.0, -30.0, -20.0, -14.0, -10.0, -6.0}) {
        const auto geq = ChannelsOf(test::PinkNoise(dbfs, 65536, 3));
        std::string row;
        for (size_t j = 0; j < geq.size(); ++j) {
            row += " " + std::to_string(geq[j]);
            EXPECT_GE(geq[j], quieter[j]) << dbfs << " dBFS, channel " << j;
        }
        std::printf("pink noise %.0f dBFS RMS:%s\n", dbfs, row.c_str());
        if (dbfs == -40.0) {
            EXPECT_EQ(geq, (std::array<int, kGeqChannelCount>{}));
        }
        if (dbfs == -20.0) {
            for (size_t j = 0; j < 13; ++j) {
                EXPECT_GE(geq[j], 30) << "channel " << j;
                EXPECT_LE(geq[j], 180) << "channel " << j;
            }
        }
        quieter = geq;
    }
}

}  // namespace
}  // namespace orbilux
