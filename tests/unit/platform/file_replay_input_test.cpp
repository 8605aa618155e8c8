// SPDX-License-Identifier: GPL-3.0-or-later
// File replay: files of several rates, channel counts and formats are heard as their tone, in
// real time; files that cannot be read are refused with a message.
#include "platform/linux/sound/file_replay_input.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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

// The decoder runs ahead on its own thread; a small file is done within milliseconds.
bool WaitDecoded(const FileReplayInput& input) {
    for (int i = 0; i < 2000 && !input.Decoded(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return input.Decoded();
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
    ASSERT_NE(input, nullptr) << error;
    ASSERT_TRUE(WaitDecoded(*input));
    std::filesystem::remove(path);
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
    ASSERT_NE(input, nullptr) << error;
    ASSERT_TRUE(WaitDecoded(*input));
    std::filesystem::remove(path);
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

// A one-second file whose every sample is its own index: the newest sample read is the play
// position, which must follow the clock since the file was opened (and wrap each second).
TEST(FileReplayInput, ThePositionFollowsTheClock) {
    const std::string path = TempPath("ramp.wav");
    {
        SF_INFO info{};
        info.samplerate = kSampleRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        std::vector<short> data(kSampleRate);
        for (int i = 0; i < kSampleRate; ++i) {
            data[static_cast<size_t>(i)] = static_cast<short>(i);
        }
        sf_write_short(f, data.data(), static_cast<sf_count_t>(data.size()));
        sf_close(f);
    }
    using Clock = std::chrono::steady_clock;
    const auto before_open = Clock::now();
    std::string error;
    auto input = FileReplayInput::Open(path, error);
    const auto after_open = Clock::now();
    ASSERT_NE(input, nullptr) << error;
    ASSERT_TRUE(WaitDecoded(*input));
    std::filesystem::remove(path);
    const auto samples = [](Clock::duration d) {
        return std::chrono::duration<double>(d).count() * kSampleRate;
    };
    std::vector<int16_t> last(100);
    for (int i = 0; i < 12; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(130));
        const auto read_from = Clock::now();
        ASSERT_TRUE(input->LatestSamples(last.data(), last.size()));
        const auto read_to = Clock::now();
        // Between the least and the most time that can have passed, a sample of slack.
        const double low = samples(read_from - after_open) - 1;
        const double high = samples(read_to - before_open) + 1;
        const double at = last.back();
        const double turns = std::floor(low / kSampleRate);
        const bool within =
            (at + turns * kSampleRate >= low && at + turns * kSampleRate <= high) ||
            (at + (turns + 1) * kSampleRate >= low && at + (turns + 1) * kSampleRate <= high);
        EXPECT_TRUE(within) << "read " << at << ", expected within " << low << ".." << high;
    }
}

// The tray's word for the input: sound for a tone, silence for a file of zeros.
TEST(FileReplayInput, StateTellsSoundFromSilence) {
    struct Case {
        const char* name;
        short value;
        SoundInputState state;
    };
    const Case cases[] = {{"zeros.wav", 0, SoundInputState::Silent},
                          {"loud.wav", 12000, SoundInputState::Sound}};
    for (const Case& c : cases) {
        const std::string path = TempPath(c.name);
        {
            SF_INFO info{};
            info.samplerate = kSampleRate;
            info.channels = 1;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
            ASSERT_NE(f, nullptr);
            std::vector<short> data(kSampleRate, c.value);
            sf_write_short(f, data.data(), static_cast<sf_count_t>(data.size()));
            sf_close(f);
        }
        std::string error;
        auto input = FileReplayInput::Open(path, error);
        ASSERT_NE(input, nullptr) << error;
        ASSERT_TRUE(WaitDecoded(*input));
        std::filesystem::remove(path);
        EXPECT_EQ(input->State(), c.state) << c.name;
    }
}

TEST(FileReplayInput, UnreadableFilesAreRefusedWithTheirName) {
    const std::string corrupt = TempPath("corrupt.wav");
    {
        std::ofstream out(corrupt, std::ios::binary);
        out << "RIFF\x10\x00\x00\x00WAVEjunk that is no sound at all";
    }
    const std::string empty = TempPath("empty.wav");
    WriteTone(empty, 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.0);
    // A FIFO with no writer would block a plain open for good; a device never ends.
    const std::string fifo = TempPath("fifo.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {corrupt, empty, TempPath("missing.wav"), std::filesystem::temp_directory_path().string(),
          fifo, std::string("/dev/zero")}) {
        std::string error;
        EXPECT_EQ(FileReplayInput::Open(path, error), nullptr) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    std::filesystem::remove(corrupt);
    std::filesystem::remove(empty);
    std::filesystem::remove(fifo);
}

// `frames` frames of one constant level at `rate` (mono 16-bit WAV): a file of any length in a
// few bytes a second when the rate is low.
void WriteLevel(const std::string& path, int rate, size_t frames, short level) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const std::vector<short> data(frames, level);
    ASSERT_EQ(sf_write_short(f, data.data(), static_cast<sf_count_t>(frames)),
              static_cast<sf_count_t>(frames));
    sf_close(f);
}

bool ThreadRuns(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            return true;
        }
    }
    return false;
}

struct LengthCase {
    const char* name;
    int rate;
    size_t frames;
    size_t samples;  // at 22050 Hz
    size_t slack;    // the resampler's rounding at the file's end
};

class ReplayLength : public ::testing::TestWithParam<LengthCase> {};

// The loop is the file's length at 22050 Hz, and never more than 30 minutes, whatever the rate.
TEST_P(ReplayLength, IsTheFilesUpToThirtyMinutes) {
    const LengthCase& c = GetParam();
    const std::string path = TempPath(c.name);
    WriteLevel(path, c.rate, c.frames, 16000);
    std::string error;
    auto input = FileReplayInput::Open(path, error);
    ASSERT_NE(input, nullptr) << error;
    ASSERT_TRUE(WaitDecoded(*input));
    std::filesystem::remove(path);
    EXPECT_NEAR(static_cast<double>(input->SampleCount()), static_cast<double>(c.samples),
                static_cast<double>(c.slack));
    EXPECT_LE(input->SampleCount(), FileReplayInput::kMaxSamples);
    EXPECT_EQ(input->DecodedCount(), input->SampleCount());
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ReplayLength,
    ::testing::Values(LengthCase{"one_hz_long", 1, 5000, FileReplayInput::kMaxSamples, 0},
                      LengthCase{"one_hz_short", 1, 1000, 1000u * kSampleRate, kSampleRate},
                      LengthCase{"hundred_hz_long", 100, 190000, FileReplayInput::kMaxSamples, 0},
                      LengthCase{"native_short", kSampleRate, 3 * kSampleRate, 3u * kSampleRate,
                                 0}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

// Playing starts before the file is decoded: what is not decoded yet is silence, and the decoder
// thread ends once the file is done.
TEST(FileReplayInput, PlaysAtOnceWhileDecodingAhead) {
    // 30 minutes at 22050 Hz out of 1,800 frames: far more to decode than Open waits for.
    const std::string path = TempPath("ahead.wav");
    WriteLevel(path, 1, 1800, 16000);
    std::string error;
    auto input = FileReplayInput::Open(path, error);
    ASSERT_NE(input, nullptr) << error;
    EXPECT_TRUE(ThreadRuns("orbilux-decode"));
    // At the start the latest second is the loop's end, which is decoded last (its newest
    // samples may already be from the loop's beginning).
    std::vector<int16_t> last(kSampleRate, 7);
    ASSERT_TRUE(input->LatestSamples(last.data(), last.size()));
    EXPECT_LT(input->DecodedCount(), input->SampleCount());
    EXPECT_EQ(std::count(last.begin(), last.begin() + kSampleRate / 2, int16_t{0}),
              kSampleRate / 2);
    ASSERT_TRUE(WaitDecoded(*input));
    std::filesystem::remove(path);
    ASSERT_TRUE(input->LatestSamples(last.data(), last.size()));
    // The end of a level at 1 Hz fades over seconds in the resampler: a quarter is enough.
    EXPECT_GT(std::count_if(last.begin(), last.end(), [](int16_t v) { return v > 8000; }),
              kSampleRate / 4);
    for (int i = 0; i < 200 && ThreadRuns("orbilux-decode"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(ThreadRuns("orbilux-decode"));
}

// Runs `body` in a child process whose address space may grow by `extra` bytes only; the child's
// exit code (body's result), or -1 when it died of a signal (an abort).
int InChildWithMemory(size_t extra, const std::function<int()>& body) {
    std::fflush(nullptr);  // the child must not print the parent's buffered output again
    const pid_t pid = fork();
    if (pid == 0) {
        std::ifstream status("/proc/self/status");
        std::string line;
        size_t vm_kib = 0;
        while (std::getline(status, line)) {
            if (line.rfind("VmSize:", 0) == 0) {
                vm_kib = std::stoul(line.substr(7));
            }
        }
        const rlimit limit{vm_kib * 1024 + extra, RLIM_INFINITY};
        if (vm_kib == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(99);
        }
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a file needs is its 22050 Hz result and a few blocks, whatever its rate; a file whose
// result does not fit is refused with a sentence, never an abort.
TEST(FileReplayInput, MemoryIsBoundByTheResultNotTheFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' own allocators and shadow memory end the process when the address space
    // runs out, before the program could answer; the normal build runs this case.
    GTEST_SKIP() << "not under a sanitizer";
#endif
    constexpr size_t kExtra = size_t{48} << 20;  // far below 30 minutes' 76 MiB
    const std::string fast = TempPath("fast.flac");
    WriteTone(fast, 655350, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 20.0);
    const std::string long_one = TempPath("long.wav");
    WriteLevel(long_one, 1, 1800, 16000);
    const int fast_code = InChildWithMemory(kExtra, [&] {
        std::string error;
        auto input = FileReplayInput::Open(fast, error);
        return input && WaitDecoded(*input) && input->DecodedCount() > 20 * kSampleRate - 64 ? 0
                                                                                             : 1;
    });
    const int long_code = InChildWithMemory(kExtra, [&] {
        std::string error;
        auto input = FileReplayInput::Open(long_one, error);
        return input == nullptr && error.find("not enough memory") != std::string::npos &&
                       error.find(long_one) != std::string::npos
                   ? 0
                   : 1;
    });
    std::filesystem::remove(fast);
    std::filesystem::remove(long_one);
    EXPECT_EQ(fast_code, 0);
    EXPECT_EQ(long_code, 0);
}

}  // namespace
}  // namespace orbilux
