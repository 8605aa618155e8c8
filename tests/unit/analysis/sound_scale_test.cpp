// SPDX-License-Identifier: GPL-3.0-or-later
// Generated sounds through the whole analysis road (Spectrum, BandAnalyzer, the Manual rule at
// the default thresholds 15 and gain 35): shows that the magnitude scale fits the constants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "analysis/band_analyzer.h"
#include "analysis/colour_modes.h"
#include "analysis/spectrum.h"
#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "support/fake_audio_input.h"
#include "support/fake_random_source.h"
#include "support/signals.h"

namespace orbilux {
namespace {

constexpr int kCycles = 20;
constexpr size_t kCycleSamples = 1102;  // 50 ms at 22050 Hz
constexpr int kGain = 35;               // the LevelBar's default

struct Outcome {
    int silent = 0;
    std::set<int> factors;
    std::set<int> ever_lit;
    std::set<int> always_lit = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    int fewest_lit = 18;
    int most_lit = 0;
    int changes = 0;  // channel switches from one sound cycle to the next
    float min_s = 1e9f;
    float max_s = 0.0f;
};

std::string Join(const std::set<int>& s) {
    std::string out;
    for (int v : s) {
        out += (out.empty() ? "" : ",") + std::to_string(v);
    }
    return out.empty() ? "-" : out;
}

Outcome Analyse(std::vector<int16_t> samples) {
    ControlBoard board;
    CreateMainWindowControls(board);  // ThresholdBars at 15
    IndicatorCanvas canvas;
    ChannelBank bank(board, canvas);
    BandAnalyzer analyzer;
    ModeState state;
    test::ScriptedRandom random;
    Spectrum spectrum;
    test::FakeAudioInput input(std::move(samples));
    input.end = 4096;
    std::vector<float> buf(2048);
    Outcome run;
    std::set<int> previous;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        state.input_level = spectrum.Read(input, buf.data());
        analyzer.ComputeBands(buf.data());
        const float s = analyzer.bands[18];
        run.min_s = std::min(run.min_s, s);
        run.max_s = std::max(run.max_s, s);
        std::set<int> lit;
        if (analyzer.Silent()) {
            ++run.silent;
            analyzer.SilenceTones();
        } else {
            run.factors.insert(BandAnalyzer::NormFactor(s));
            analyzer.NormalizeSound(kGain, kModeManual);
            bank.ResetPortBytes();
            ApplyModeRule(kModeManual, 1, state, analyzer, board, bank, canvas, random);
            for (int ch = 1; ch <= 18; ++ch) {
                if (bank.Entry(ch) == 1) {
                    lit.insert(ch);
                }
            }
            for (int ch = 1; ch <= 18; ++ch) {
                run.changes += (lit.count(ch) != previous.count(ch)) ? 1 : 0;
            }
            run.fewest_lit = std::min(run.fewest_lit, static_cast<int>(lit.size()));
            run.most_lit = std::max(run.most_lit, static_cast<int>(lit.size()));
            run.ever_lit.insert(lit.begin(), lit.end());
        }
        std::set<int> both;
        for (int ch : run.always_lit) {
            if (lit.count(ch) != 0) {
                both.insert(ch);
            }
        }
        run.always_lit = both;
        previous = lit;
        input.Advance(kCycleSamples);
    }
    return run;
}

void Print(const std::string& name, const Outcome& r) {
    std::printf(
        "%-24s S %7.4f..%-7.4f silent %2d/%d  NormFactor %-5s lit %2d..%-2d  always %s"
        "  ever %s\n",
        name.c_str(), r.min_s, r.max_s, r.silent, kCycles, Join(r.factors).c_str(),
        r.silent == kCycles ? 0 : r.fewest_lit, r.most_lit, Join(r.always_lit).c_str(),
        Join(r.ever_lit).c_str());
}

size_t Seconds(double s) {
    return static_cast<size_t>(s * 22050.0);
}

// Centre of band b's bin range, in hertz.
double BandCentre(int b) {
    return (BandFirstBin(b) + BandFirstBin(b + 1)) / 2.0 * 22050.0 / 4096.0;
}

TEST(SoundScale, SinesAtBandCentresLightTheirOwnChannel) {
    for (double dbfs : {-20.0, -10.0, -3.0}) {
        for (int b = 0; b < 18; ++b) {
            const Outcome r = Analyse(test::Sine(BandCentre(b), dbfs, Seconds(2)));
            Print("sine band " + std::to_string(b) + " " + std::to_string(int(dbfs)) + " dBFS", r);
            if (dbfs < -17.0) {
                // A pure tone is narrow: its bins sum to half its amplitude, 0.07 here.
                EXPECT_EQ(r.silent, kCycles) << b;
                continue;
            }
            if (b == 0) {
                // Below 20 Hz: band 0 is not part of the loudness, so it is silence.
                EXPECT_EQ(r.silent, kCycles);
                continue;
            }
            EXPECT_EQ(r.silent, 0) << b;
            EXPECT_EQ(r.always_lit, (std::set<int>{b + 1})) << "band " << b << " " << dbfs;
            EXPECT_EQ(r.ever_lit, (std::set<int>{b + 1})) << "band " << b << " " << dbfs;
        }
    }
}

TEST(SoundScale, PinkNoiseByLevel) {
    struct Case {
        double dbfs;
        bool silent;     // every cycle silent, or none
        int min_factor;  // over the sound cycles
        int max_factor;
        int fewest_lit;
    };
    const Case cases[] = {
        {-60.0, true, 0, 0, 0},   // a quiet room
        {-40.0, false, 6, 7, 0},  // soft: sound (no effects), lamps still dark at 15
        {-20.0, false, 2, 2, 4},  // ordinary music levels: sound, lamps lit
        {-10.0, false, 1, 1, 6}, {-6.0, false, 1, 1, 8},  // loud, still short of NormFactor 0
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> noise = test::PinkNoise(c.dbfs, Seconds(2), 7);
        ASSERT_NEAR(test::RmsDbfs(noise), c.dbfs, 0.5);  // clipping takes 0.4 dB at -6
        const Outcome r = Analyse(noise);
        Print("pink " + std::to_string(int(c.dbfs)) + " dBFS", r);
        EXPECT_EQ(r.silent, c.silent ? kCycles : 0) << c.dbfs;
        if (!c.silent) {
            EXPECT_EQ(*r.factors.begin(), c.min_factor) << c.dbfs;
            EXPECT_EQ(*r.factors.rbegin(), c.max_factor) << c.dbfs;
            EXPECT_GE(r.fewest_lit, c.fewest_lit) << c.dbfs;
            EXPECT_LT(r.most_lit, 18) << c.dbfs;  // never everything at once
        }
    }
}

TEST(SoundScale, LampsFollowLoudAndSoftPassages) {
    // Quarter-second bursts at -10 dBFS between passages at -30 dBFS, like beats in music.
    std::vector<int16_t> loud = test::PinkNoise(-10.0, Seconds(2), 3);
    const std::vector<int16_t> soft = test::PinkNoise(-30.0, Seconds(2), 4);
    for (size_t i = 0; i < loud.size(); ++i) {
        if ((i / Seconds(0.25)) % 2 == 1) {
            loud[i] = soft[i];
        }
    }
    const Outcome r = Analyse(loud);
    Print("pink -10/-30 bursts", r);
    EXPECT_EQ(r.silent, 0);
    EXPECT_GE(r.changes, 20);  // channels switch with the bursts
    EXPECT_LT(r.always_lit.size(), r.ever_lit.size());
}

}  // namespace
}  // namespace orbilux
