// File replay: files of several rates, channel counts and formats are heard as their tone, in
// real time; files that cannot be read are refused with a message.
#include "platform/linux/file_replay_input.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/spectrum.h"

namespace orbilux {
namespace {

constexpr double kToneHz = 1000.0;  // bins 185, 186 at 22050 Hz and 4096 points

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("orbilux-replay-" + std::to_string(getpid()) + "-" + name))
        .string();
}

// A tone of `seconds` at `rate` with `channels` channels (the tone in every channel).
void WriteTone(const std::string& path, int rate, int channels, int format, double seconds) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<float> data(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const float v = 0.5f * static_cast<float>(std::sin(2 * M_PI * kToneHz * i / rate));
        for (int c = 0; c < channels; ++c) {
            data[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = v;
        }
    }
    ASSERT_EQ(sf_writef_float(f, data.data(), static_cast<sf_count_t>(frames)),
              static_cast<sf_count_t>(frames));
    sf_close(f);
}

struct FileCase {
    const char* name;
    int rate;
    int channels;
    int format;
};

class ReplayFormats : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReplayFormats, HeardAsItsToneAt22050HzMono) {
    const FileCase& c = GetParam();
    const std::string path = TempPath(c.name);
    WriteTone(path, c.rate, c.channels, c.format, 2.0);
    std::string error;
    auto input = FileReplayInput::Open(path, error);
    std::filesystem::remove(path);
    ASSERT_NE(input, nullptr) << error;
    // Two seconds become 44100 samples at 22050 Hz, whatever the file's rate.
    EXPECT_NEAR(static_cast<double>(input->SampleCount()), 44100.0, 64.0);
    Spectrum spectrum;
    std::vector<float> buf(Spectrum::kBinCount, 0.0f);
    const int32_t level = spectrum.Read(*input, buf.data());
    EXPECT_GT(level, 15000);  // amplitude 0.5: 16384
    EXPECT_LT(level, 17500);
    const auto peak = std::max_element(buf.begin() + 1, buf.end()) - buf.begin();
    EXPECT_TRUE(peak == 185 || peak == 186) << peak;
    EXPECT_EQ(input->State(), SoundInputState::Sound);
    EXPECT_FALSE(input->CanChoose());
    EXPECT_EQ(input->Sources().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReplayFormats,
    ::testing::Values(FileCase{"wav22050mono", 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                      FileCase{"wav44100stereo", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                      FileCase{"flac48000stereo", 48000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                      FileCase{"ogg32000mono", 32000, 1, SF_FORMAT_OGG | SF_FORMAT_VORBIS}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST(FileReplayInput, PlaysInRealTimeAndLoops) {
    // Half a second of silence, then half a second of tone: what is heard changes with the clock.
    const std::string path = TempPath("halves.wav");
    {
        SF_INFO info{};
        info.samplerate = kSampleRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        std::vector<short> data(kSampleRate, 0);
        for (int i = kSampleRate / 2; i < kSampleRate; ++i) {
            data[static_cast<size_t>(i)] = 12000;
        }
        sf_write_short(f, data.data(), static_cast<sf_count_t>(data.size()));
        sf_close(f);
    }
    std::string error;
    auto input = FileReplayInput::Open(path, error);
    std::filesystem::remove(path);
    ASSERT_NE(input, nullptr) << error;
    std::vector<int16_t> last(100);
    int loud_reads = 0;
    int quiet_reads = 0;
    // Three loops of one second, read every 50 ms like the analysis cycle.
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(input->LatestSamples(last.data(), last.size()));
        (last.back() == 12000 ? loud_reads : quiet_reads) += 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(loud_reads, 15);
    EXPECT_GT(quiet_reads, 15);
}

TEST(FileReplayInput, UnreadableFilesAreRefusedWithTheirName) {
    const std::string corrupt = TempPath("corrupt.wav");
    {
        std::ofstream out(corrupt, std::ios::binary);
        out << "RIFF\x10\x00\x00\x00WAVEjunk that is no sound at all";
    }
    const std::string empty = TempPath("empty.wav");
    WriteTone(empty, 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.0);
    for (const std::string& path : {corrupt, empty, TempPath("missing.wav"),
                                    std::filesystem::temp_directory_path().string()}) {
        std::string error;
        EXPECT_EQ(FileReplayInput::Open(path, error), nullptr) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    std::filesystem::remove(corrupt);
    std::filesystem::remove(empty);
}

}  // namespace
}  // namespace orbilux
