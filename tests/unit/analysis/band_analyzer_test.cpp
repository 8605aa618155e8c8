// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/band_analyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orbilux {
namespace {

std::vector<float> Silence() {
    return std::vector<float>(2048, 0.0f);
}

// The band table: band b covers bins kFirst[b]..kFirst[b + 1] - 1.
constexpr int kFirst[19] = {0,   4,   8,   12,  16,  24,  32,   48,   64,  96,
                            128, 192, 256, 384, 512, 768, 1024, 1536, 2048};

TEST(BandAnalyzer, EveryBinFallsIntoItsOneBand) {
    BandAnalyzer a;
    for (int k = 0; k < 2048; ++k) {
        std::vector<float> s = Silence();
        s[static_cast<size_t>(k)] = 1.0f;
        a.ComputeBands(s.data());
        for (int b = 0; b < 18; ++b) {
            const bool inside = k >= kFirst[b] && k < kFirst[b + 1];
            ASSERT_EQ(a.bands[static_cast<size_t>(b)], inside ? 1.0f : 0.0f)
                << "bin " << k << " band " << b;
        }
        ASSERT_EQ(a.bands[18], k < 4 ? 0.0f : 1.0f) << "bin " << k;
    }
}

TEST(BandAnalyzer, BandsAreSumsAndRebuiltEachCycle) {
    BandAnalyzer a;
    std::vector<float> s(2048, 0.5f);
    a.ComputeBands(s.data());
    const float widths[18] = {4,  4,  4,  4,   8,   8,   16,  16,  32,
                              32, 64, 64, 128, 128, 256, 256, 512, 512};
    for (int b = 0; b < 18; ++b) {
        EXPECT_EQ(a.bands[static_cast<size_t>(b)], 0.5f * widths[b]) << b;
    }
    EXPECT_EQ(a.bands[18], 0.5f * 2044);
    std::vector<float> q = Silence();
    a.ComputeBands(q.data());
    for (float v : a.bands) {
        EXPECT_EQ(v, 0.0f);
    }
}

TEST(BandAnalyzer, ToneLevelsKeepTheirQuirks) {
    // Bands 1..7 at 1, 8..12 at 2, 13..17 at 4; band 0 huge but outside the loudness.
    std::vector<float> s = Silence();
    s[0] = 100.0f;
    for (int b = 1; b < 18; ++b) {
        s[static_cast<size_t>(kFirst[b])] = b <= 7 ? 1.0f : (b <= 12 ? 2.0f : 4.0f);
    }
    BandAnalyzer a;
    a.ComputeBands(s.data());
    EXPECT_EQ(a.bands[0], 100.0f);
    EXPECT_EQ(a.bands[18], 37.0f);
    EXPECT_FLOAT_EQ(a.tones.level[0], 0.875f);  // 7 / 8, not 7 / 7
    EXPECT_FLOAT_EQ(a.tones.level[1], 3.225f);  // (17 - 0.875) / 5: low taken away, not 7
    EXPECT_FLOAT_EQ(a.tones.level[2], 6.58f);   // (37 - 0.875 - 3.225) / 5
}

TEST(BandAnalyzer, SilenceGate) {
    struct Case {
        int bin;
        float magnitude;
        bool silent;
    };
    const Case cases[] = {
        {100, 0.0f, true},
        {100, 0.0999f, true},
        {100, 0.1f, false},
        {4, 0.1f, false},
        {3, 50.0f, true},  // energy below 20 Hz only: band 0 is not in the
                           // loudness
        {0, 1000.0f, true},
        {2047, 0.2f, false},
    };
    for (const Case& c : cases) {
        std::vector<float> s = Silence();
        s[static_cast<size_t>(c.bin)] = c.magnitude;
        BandAnalyzer a;
        a.ComputeBands(s.data());
        EXPECT_EQ(a.Silent(), c.silent) << c.bin << " " << c.magnitude;
    }
}

// The largest float s for which 6 / s in single precision is exactly q (a rounding tie), or 0
// when no float gives the tie.
float TieLoudness(float q) {
    float s = 6.0f / q;
    for (int i = 0; i < 64; ++i) {
        s = std::nextafter(s, 0.0f);
    }
    float found = 0.0f;
    for (int i = 0; i < 128; ++i, s = std::nextafter(s, 1000.0f)) {
        if (6.0f / s == q) {
            found = s;
        }
    }
    return found;
}

TEST(BandAnalyzer, NormFactorTableAndBoundaries) {
    struct Case {
        float s;
        int factor;
    };
    const Case cases[] = {
        {0.1f, 8},    {0.106f, 8},  {0.1063f, 7}, {0.141f, 7},  {0.1413f, 6}, {0.1966f, 6},
        {0.1968f, 5}, {0.2926f, 5}, {0.2928f, 4}, {0.4799f, 4}, {0.4801f, 3}, {0.923f, 3},
        {0.9232f, 2}, {1.0f, 2},    {2.3999f, 2}, {2.4001f, 1}, {11.99f, 1},  {12.0f, 0},
        {1000.0f, 0}, {0.05f, 8},  // below the gate counts as 0.1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BandAnalyzer::NormFactor(c.s), c.factor) << c.s;
    }
    // Exact ties of 6 / S go to the even neighbour, so the lower factor applies.
    const struct {
        float q;
        int at;
        int above;
    } ties[] = {{56.5f, 7, 8}, {42.5f, 6, 7}, {30.5f, 5, 6}, {20.5f, 4, 5},
                {12.5f, 3, 4}, {6.5f, 2, 3},  {2.5f, 1, 2},  {0.5f, 0, 1}};
    int tested = 0;
    for (const auto& t : ties) {
        const float s = TieLoudness(t.q);
        if (s == 0.0f) {
            continue;  // no float S gives exactly this quotient
        }
        ++tested;
        EXPECT_EQ(BandAnalyzer::NormFactor(s), t.at) << t.q;
        // The next smaller S gives a quotient above the tie.
        float below = std::nextafter(s, 0.0f);
        while (6.0f / below == t.q) {
            below = std::nextafter(below, 0.0f);
        }
        EXPECT_EQ(BandAnalyzer::NormFactor(below), t.above) << t.q;
    }
    EXPECT_GE(tested, 4);
}

TEST(BandAnalyzer, NormalizeScalesPerMode) {
    // S = 1: NormFactor round(sqrt(6)) = 2. Band 5 raw 0.5, tones 1/8, (1 - 1/8)/5 = 0.175, 0.14.
    struct Case {
        int mode;
        int gain;
        float band5;
    };
    const Case cases[] = {
        {1, 35, 35.0f},  // sqrt(0.5 * 2) * 35
        {2, 35, 77.0f},  // 0.5 * 2 * 35 * 2.2
        {0, 35, 1.0f},  {3, 35, 1.0f}, {4, 35, 1.0f}, {5, 35, 1.0f},
        {9, 35, 1.0f},  {1, 0, 0.0f},  {2, 0, 0.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> s = Silence();
        s[static_cast<size_t>(kFirst[5])] = 0.5f;
        s[static_cast<size_t>(kFirst[15])] = 0.5f;
        s[0] = 3.0f;  // band 0 is scaled too
        BandAnalyzer a;
        a.ComputeBands(s.data());
        ASSERT_EQ(a.bands[18], 1.0f);
        const float low = a.tones.level[0];
        a.NormalizeSound(c.gain, c.mode);
        EXPECT_FLOAT_EQ(a.bands[5], c.band5) << c.mode << " " << c.gain;
        EXPECT_EQ(a.bands[1], 0.0f);
        EXPECT_EQ(a.bands[18], 1.0f);  // sqrt(1)
        EXPECT_FLOAT_EQ(a.tones.level[0], std::sqrt(low * 2.0f) * static_cast<float>(c.gain));
        if (c.mode != 1 && c.mode != 2) {
            EXPECT_EQ(a.bands[0], 6.0f);
        }
    }
}

TEST(BandAnalyzer, LoudBroadbandGivesFactorZeroButStaysSound) {
    std::vector<float> s(2048, 0.01f);  // S = 20.44
    BandAnalyzer a;
    a.ComputeBands(s.data());
    ASSERT_FALSE(a.Silent());
    const float raw = a.bands[18];
    ASSERT_NEAR(raw, 20.44f, 0.001f);
    a.NormalizeSound(35, 1);
    for (int b = 0; b < 18; ++b) {
        EXPECT_EQ(a.bands[static_cast<size_t>(b)], 0.0f);
    }
    for (float t : a.tones.level) {
        EXPECT_EQ(t, 0.0f);
    }
    EXPECT_EQ(a.bands[18], std::sqrt(raw));
    EXPECT_FALSE(a.Silent());
}

TEST(BandAnalyzer, BeatsHoldPeaksAndFlagRises) {
    BandAnalyzer a;
    struct Step {
        float level;  // all three tones
        bool silent;  // a silent cycle first resets tones and peaks
        int32_t peak;
        int flag;
    };
    const Step steps[] = {
        {5.5f, false, 6, 1},  // 0 < 5.5: round half to even gives 6
        {5.9f, false, 5, 0},  // 6 is not below 5.9: hold falls
        {5.2f, false, 5, 1},  // 5 < 5.2
        {4.0f, false, 4, 0},  {1.0f, false, 3, 0}, {2.5f, false, 2, 0},
        {2.5f, false, 2, 1},                        // 2 < 2.5, rounds to 2
        {0.0f, true, -1, 0},                        // silence: peak 0, then falls to -1
        {0.0f, true, -1, 0},                        // still silent: reset again
        {0.0f, false, 0, 1},                        // first sound after silence: any level beats -1
        {0.0f, false, -1, 0}, {0.0f, false, 0, 1},  // a level of 0 beats a hold of -1
        {3.0f, false, 3, 1},  {3.0f, false, 2, 0}, {3.0f, false, 3, 1},
    };
    int i = 0;
    for (const Step& st : steps) {
        if (st.silent) {
            a.tones.level.fill(7.0f);
            a.SilenceTones();
        } else {
            a.tones.level.fill(st.level);
        }
        a.UpdateBeats();
        for (size_t t = 0; t < 3; ++t) {
            EXPECT_EQ(a.tones.peak[t], st.peak) << "step " << i << " tone " << t;
            EXPECT_EQ(a.tones.flag[t], st.flag) << "step " << i << " tone " << t;
        }
        ++i;
    }
}

TEST(BandAnalyzer, BeatsOfTheThreeTonesAreIndependent) {
    BandAnalyzer a;
    a.tones.level = {3.0f, 0.0f, 10.0f};
    a.tones.peak = {2, 0, 12};
    a.UpdateBeats();
    EXPECT_EQ(a.tones.peak, (std::array<int32_t, 3>{3, -1, 11}));
    EXPECT_EQ(a.tones.flag, (std::array<int, 3>{1, 0, 0}));
}

TEST(BandAnalyzer, SilenceTonesClearsLoudness) {
    BandAnalyzer a;
    a.bands[18] = 4.0f;
    a.tones.level = {1, 2, 3};
    a.tones.peak = {9, 9, 9};
    a.tones.flag = {1, 1, 1};
    a.SilenceTones();
    EXPECT_EQ(a.bands[18], 0.0f);
    EXPECT_EQ(a.tones.level, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(a.tones.peak, (std::array<int32_t, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace orbilux
