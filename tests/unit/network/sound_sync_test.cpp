// SPDX-License-Identifier: GPL-3.0-or-later
// The sound-sync packet against a byte table written from WLED's audio-sync v2 layout, the
// stream's state (smoothing, WLED's peak rule and gates), and the fields from the real spectrum
// of generated sounds.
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

TEST(SoundSyncStream, CounterWrapsAndLevelIsSmoothedAtAnyHop) {
    SoundSyncStream stream;
    for (int n = 0; n < 257; ++n) {
        SoundSyncFields cycle;
        cycle.sample_raw = n == 0 ? 127.5f : 0.0f;
        const SoundSyncFields f = stream.Next(cycle);
        const SoundSyncPacket p = EncodeSoundSync(f);
        EXPECT_EQ(p[17], n % 256) << n;
        if (n == 0) {
            EXPECT_EQ(Slice(p, 12, 4), (Bytes{0x00, 0x00, 0xCC, 0x42}));  // 102.0 = 0.8 x 127.5
        } else if (n == 1) {
            EXPECT_FLOAT_EQ(f.sample_smooth, 102.0f * stream.SmoothKept());
        }
    }
    // The same time constant at a 25 ms hop: two hops smooth as one of 50 ms.
    SoundSyncStream fifty, twenty_five(25);
    for (const float raw : {200.0f, 40.0f, 0.0f, 90.0f}) {
        SoundSyncFields cycle;
        cycle.sample_raw = raw;
        const float once = fifty.Next(cycle).sample_smooth;
        twenty_five.Next(cycle);
        EXPECT_NEAR(twenty_five.Next(cycle).sample_smooth, once, 1e-3f) << raw;
    }
}

// WLED's peak rule: the bin over its threshold (SoundOfCycle's flag) and the smoothed volume over
// 1, at most one peak in 100 ms, whatever the hop.
TEST(SoundSyncStream, PeaksFollowWledsRule) {
    struct Step {
        float raw;     // this analysis's level, 0..255
        bool bin;      // the peak bin over its threshold
        uint8_t sent;  // the packet's sample_peak
    };
    struct Case {
        const char* what;
        int hop_ms;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"50 ms hop",
         50,
         {{0.0f, true, 0},  // no volume
          {100.0f, false, 0},
          {100.0f, true, 1},
          {100.0f, true, 0},  // 50 ms later
          {100.0f, true, 0},  // 100 ms: not yet past the hold-off
          {100.0f, true, 1},
          {100.0f, false, 0},
          {100.0f, false, 0},
          {100.0f, false, 0},
          {100.0f, true, 1}}},
        {"25 ms hop",
         25,
         {{100.0f, true, 1},
          {100.0f, true, 0},
          {100.0f, true, 0},
          {100.0f, true, 0},
          {100.0f, true, 0},  // 100 ms
          {100.0f, true, 1}}},
        // Level 1.1 smoothed from 0: 0.88, then 1.056.
        {"quiet", 50, {{1.1f, true, 0}, {1.1f, true, 1}}},
    };
    for (const Case& c : cases) {
        SoundSyncStream stream(c.hop_ms);
        for (size_t n = 0; n < c.steps.size(); ++n) {
            SoundSyncFields f;
            f.sample_raw = c.steps[n].raw;
            f.sample_peak = c.steps[n].bin ? 1 : 0;
            EXPECT_EQ(stream.Next(f).sample_peak, c.steps[n].sent) << c.what << ", step " << n;
        }
    }
}

// In silence WLED's sender skips its transform (1 Hz, magnitude 0) once its smoothed volume is
// down to 0.25, and mutes the magnitude below 1.
TEST(SoundSyncStream, GatesCloseAsTheLevelFadesToSilence) {
    SoundSyncStream stream;
    SoundSyncFields loud;
    loud.sample_raw = 102.0f / 0.8f;
    loud.fft_major_peak = 440.0f;
    loud.fft_magnitude = 500.0f;
    SoundSyncFields silent = loud;  // the spectrum still holds the sound's tail
    silent.sample_raw = 0.0f;
    struct Expect {
        float smooth, major_peak, magnitude;
    };
    const Expect expect[] = {{102.0f, 440.0f, 500.0f},
                             {20.4f, 440.0f, 500.0f},
                             {4.08f, 440.0f, 500.0f},
                             {0.816f, 440.0f, 0.0f},
                             {0.1632f, 1.0f, 0.0f}};
    for (size_t n = 0; n < std::size(expect); ++n) {
        const SoundSyncFields f = stream.Next(n == 0 ? loud : silent);
        EXPECT_NEAR(f.sample_smooth, expect[n].smooth, 1e-3f) << n;
        EXPECT_EQ(f.fft_major_peak, expect[n].major_peak) << n;
        EXPECT_EQ(f.fft_magnitude, expect[n].magnitude) << n;
    }
}

TEST(SoundOfCycle, AFixedAnalysisGivesItsLevelChannelAndPeak) {
    std::vector<float> spectrum(kSpectrumBinCount, 0.0f);
    spectrum[186] = 0.1f;  // 1001.3 Hz, in the channel of WLED's bins 19..26 (797..1141 Hz)
    AnalysisView a;
    a.input_level = 16384;
    a.beats = {true, false, false};  // the beat alone is no peak
    a.spectrum = spectrum;
    const SoundSyncFields f = SoundOfCycle(a);
    EXPECT_EQ(f.sample_raw, 127.5f);
    EXPECT_EQ(f.sample_peak, 0);
    // 0.1 x 32 x 96 / 8 WLED bins x 1.33 x 0.46 x 1.5625 = 36.7; sqrt(36.7 x 0.38 - 6) x
    // (0.85 + 7 / 4.5) x 255 / 16 = 108.1
    std::array<int, kGeqChannelCount> geq{};
    geq[7] = 108;
    EXPECT_EQ(f.geq, geq);
    EXPECT_NEAR(f.fft_major_peak, 1001.29f, 0.01f);
    EXPECT_NEAR(f.fft_magnitude, 0.1f * 4 * 256 * 0.2810639f * 96, 0.5f);

    a.spectrum[185] = 0.05f;  // a neighbour pulls the peak towards itself
    const float pulled = SoundOfCycle(a).fft_major_peak;
    EXPECT_LT(pulled, 1001.0f);

    // Below WLED's first bin nothing is searched (21.5 Hz here), and a peak in the first bin
    // searched is not placed below it however its neighbour pulls.
    a.spectrum[4] = 1.0f;
    EXPECT_EQ(SoundOfCycle(a).fft_major_peak, pulled);
    a.spectrum[7] = 0.4f;
    a.spectrum[8] = 0.5f;
    EXPECT_EQ(SoundOfCycle(a).fft_major_peak, kMajorPeakLowHz);

    const AnalysisView none;  // no samples: silence
    const SoundSyncFields quiet = SoundOfCycle(none);
    EXPECT_EQ(quiet.sample_raw, 0.0f);
    EXPECT_EQ(quiet.sample_peak, 0);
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

// The peak bin's flag: WLED's bin 8 (323..366 Hz) over 31 on its scale, a tone of amplitude
// 0.020 there; other frequencies do not count.
TEST(SoundOfCycle, ThePeakBinIsOverItsThresholdFromALoudEnoughTone) {
    struct Case {
        double hz, dbfs;
        uint8_t flag;
    };
    const Case cases[] = {{344.5, -40.0, 0},
                          {344.5, -30.0, 1},
                          {330.0, -30.0, 1},
                          {1000.0, -6.0, 0},
                          {250.0, -6.0, 0}};
    for (const Case& c : cases) {
        test::FakeAudioInput input(test::Sine(c.hz, c.dbfs, 16384), test::kSamplesPerCycle);
        Spectrum spectrum;
        std::vector<float> mags(kSpectrumBinCount);
        AnalysisView a;
        a.input_level = spectrum.Read(input, mags.data());
        a.spectrum = mags;
        EXPECT_EQ(SoundOfCycle(a).sample_peak, c.flag) << c.hz << " Hz at " << c.dbfs << " dBFS";
    }
}

// A tone lights its own channel most wherever it shows. The weights make pink noise flat, so a
// lone tone in the widest channels (61 and 51 of WLED's bins) shows only when loud.
TEST(GeqChannels, ASineInEachChannelIsLargestThere) {
    for (size_t i = 0; i < kGeqRanges.size(); ++i) {
        // The centre, but in channel 0 that is the bin it shares with channel 1.
        const double hz = i == 0 ? 50.0 : (kGeqRanges[i].low_hz + kGeqRanges[i].high_hz) / 2.0;
        for (const double dbfs : {-15.0, -12.0, -6.0}) {
            const auto geq = ChannelsOf(test::Sine(hz, dbfs, 16384));
            if (geq[i] == 0) {
                EXPECT_TRUE(i >= 14 && dbfs < -6.0) << hz << " Hz at " << dbfs << " dBFS";
            }
            for (size_t j = 0; j < geq.size(); ++j) {
                if (j != i) {
                    EXPECT_LT(geq[j], std::max(geq[i], 1)) << hz << " Hz, channel " << j;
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
