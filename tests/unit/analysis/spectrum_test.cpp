// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/fake_audio_input.h"
#include "support/signals.h"

namespace orbilux {
namespace {

TEST(Spectrum, UnreadableInputReadsAsSilence) {
    // An old spectrum kept after the input is lost would hold the lamps on its sound.
    Spectrum spectrum;
    test::FakeAudioInput input(std::vector<int16_t>(8192, 1000));
    input.readable = false;
    std::vector<float> buf(2049, 7.0f);
    EXPECT_EQ(spectrum.Read(input, buf.data()), -1);
    for (size_t k = 0; k < 2048; ++k) {
        ASSERT_EQ(buf[k], 0.0f) << k;
    }
    EXPECT_EQ(buf[2048], 7.0f);  // nothing written past the 2048 magnitudes
}

TEST(Spectrum, LevelIsThePeakOfTheLast20Ms) {
    struct Case {
        int16_t value;
        size_t age;  // samples before the newest
        int32_t level;
    };
    const Case cases[] = {
        {1000, 0, 1000},     {1000, 440, 1000},  {1000, 441, 0},
        {-1000, 10, 1000},   {-32768, 3, 32768},  // full scale reads 32768, not -32768
        {32767, 100, 32767},
    };
    for (const Case& c : cases) {
        Spectrum spectrum;
        test::FakeAudioInput input(std::vector<int16_t>(4096, 0));
        input.samples[4095 - c.age] = c.value;
        std::vector<float> buf(2048);
        EXPECT_EQ(spectrum.Read(input, buf.data()), c.level) << c.value << " " << c.age;
    }
}

// The earlier window comes from the same read: exactly the analysis the newest samples got
// 551 samples ago, whatever the input does between reads; unreadable input is silence in both.
TEST(Spectrum, TheEarlierAnalysisIsTheSameSamplesHalfADeliveryBefore) {
    std::vector<int16_t> sound(8192);
    for (size_t i = 0; i < sound.size(); ++i) {
        // A sweep and a click: each window differs from one 551 samples on.
        sound[i] = static_cast<int16_t>(8000.0 * std::sin(1e-4 * static_cast<double>(i * i)));
    }
    sound[5500] = 30000;
    test::FakeAudioInput input(sound);
    input.end = 6100;  // the click lies in the last 20 ms before the earlier window ends
    Spectrum both;
    std::vector<float> cycle(2048), earlier(2048);
    int32_t earlier_level = 0;
    const int32_t level = both.Read(input, cycle.data(), 551, &earlier_level, earlier.data());

    Spectrum one;
    std::vector<float> plain(2048);
    EXPECT_EQ(one.Read(input, plain.data()), level);
    EXPECT_EQ(plain, cycle) << "the cycle's analysis is unchanged";
    input.end = 6100 - 551;
    EXPECT_EQ(one.Read(input, plain.data()), earlier_level);
    EXPECT_EQ(earlier_level, 30000);
    EXPECT_EQ(plain, earlier);
    EXPECT_NE(plain, cycle);

    input.readable = false;
    EXPECT_EQ(both.Read(input, cycle.data(), 551, &earlier_level, earlier.data()), -1);
    EXPECT_EQ(earlier_level, -1);
    EXPECT_EQ(earlier, std::vector<float>(2048, 0.0f));
}

TEST(Spectrum, FullScaleSineOnABinReadsAQuarterInItsBin) {
    Spectrum spectrum;
    const int bin = 300;
    const double hz = bin * 22050.0 / 4096.0;
    // Amplitude 1.0 (full scale): a sine whose RMS is -3.01 dBFS.
    test::FakeAudioInput input(test::Sine(hz, -3.0103, 4096));
    input.end = 0;
    std::vector<float> buf(2048);
    ASSERT_GE(spectrum.Read(input, buf.data()), 32700);
    EXPECT_NEAR(buf[bin], 0.25f, 0.001f);
    EXPECT_NEAR(buf[bin - 1], 0.125f, 0.001f);
    EXPECT_NEAR(buf[bin + 1], 0.125f, 0.001f);
    float rest = 0.0f;
    for (int k = 0; k < 2048; ++k) {
        if (std::abs(k - bin) > 1) {
            rest += buf[static_cast<size_t>(k)];
        }
    }
    EXPECT_LT(rest, 0.01f);
}

TEST(Spectrum, MagnitudesScaleWithAmplitudeAndSeeTheNewestSamples) {
    // One second of silence followed by a tone: the read follows the newest samples.
    std::vector<int16_t> sound(22050, 0);
    const std::vector<int16_t> tone = test::Sine(1000.0, -23.0, 22050);
    sound.insert(sound.end(), tone.begin(), tone.end());
    test::FakeAudioInput input(sound);
    Spectrum spectrum;
    std::vector<float> buf(2048);
    input.end = 22050;
    EXPECT_EQ(spectrum.Read(input, buf.data()), 0);
    for (float v : buf) {
        ASSERT_EQ(v, 0.0f);
    }
    input.end = 22050 + 8192;
    const int32_t level = spectrum.Read(input, buf.data());
    EXPECT_NEAR(level, 32768 * std::sqrt(2.0) * std::pow(10.0, -23.0 / 20.0), 40);
    const int peak = static_cast<int>(std::lround(1000.0 * 4096.0 / 22050.0));  // 186
    float lobe = 0.0f;
    for (int k = peak - 3; k <= peak + 3; ++k) {
        lobe += buf[static_cast<size_t>(k)];
    }
    // A tone's bins sum to about half its amplitude (0.1 here).
    EXPECT_NEAR(lobe, 0.05f, 0.003f);
}

}  // namespace
}  // namespace orbilux
