#include "platform/linux/file_replay_input.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orbilux {

namespace {

constexpr sf_count_t kReadFrames = 4096;  // frames decoded per call

struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<FileReplayInput> FileReplayInput::Open(const std::string& path,
                                                       std::string& error) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        error = "cannot read the sound file " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        error = "cannot read the sound file " + path + ": no sound in it";
        return nullptr;
    }
    const auto max_frames = static_cast<sf_count_t>(kMaxSeconds) * info.samplerate;
    std::vector<float> mono;
    std::vector<float> block(static_cast<size_t>(kReadFrames * info.channels));
    while (static_cast<sf_count_t>(mono.size()) < max_frames) {
        const sf_count_t got = sf_readf_float(file.get(), block.data(), kReadFrames);
        if (got <= 0) {
            break;
        }
        for (sf_count_t f = 0; f < got; ++f) {
            float sum = 0.0f;
            for (int c = 0; c < info.channels; ++c) {
                sum += block[static_cast<size_t>(f * info.channels + c)];
            }
            mono.push_back(sum / static_cast<float>(info.channels));
        }
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        error = "cannot read the sound file " + path + ": " + sf_strerror(file.get());
        return nullptr;
    }
    if (mono.empty()) {
        error = "cannot read the sound file " + path + ": no sound in it";
        return nullptr;
    }

    std::vector<float> resampled;
    if (info.samplerate == kSampleRate) {
        resampled = std::move(mono);
    } else {
        const double ratio = static_cast<double>(kSampleRate) / info.samplerate;
        resampled.resize(static_cast<size_t>(std::ceil(static_cast<double>(mono.size()) * ratio)) +
                         16);
        size_t done = 0;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_error_t e =
            soxr_oneshot(info.samplerate, kSampleRate, 1, mono.data(), mono.size(), nullptr,
                         resampled.data(), resampled.size(), &done, nullptr, &quality, nullptr);
        if (e != nullptr) {
            error = "cannot convert the sound file " + path + ": " + e;
            return nullptr;
        }
        resampled.resize(done);
    }
    std::vector<int16_t> samples(resampled.size());
    std::transform(resampled.begin(), resampled.end(), samples.begin(), [](float v) {
        const float scaled = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
        return static_cast<int16_t>(std::lrint(scaled));
    });
    if (samples.empty()) {
        error = "cannot read the sound file " + path + ": no sound in it";
        return nullptr;
    }
    return std::unique_ptr<FileReplayInput>(new FileReplayInput(path, std::move(samples)));
}

FileReplayInput::FileReplayInput(std::string path, std::vector<int16_t> samples)
    : path_(std::move(path)),
      description_(BaseName(path_)),
      samples_(std::move(samples)),
      start_(std::chrono::steady_clock::now()) {}

size_t FileReplayInput::PlayPosition() const {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    // Nanoseconds times 22050 stays within 64 bits for about 13 years of running.
    const auto played = static_cast<uint64_t>(ns) * kSampleRate / 1000000000u;
    return static_cast<size_t>(played % samples_.size());
}

bool FileReplayInput::LatestSamples(int16_t* dst, size_t count) {
    const size_t n = samples_.size();
    // The `count` samples before the one playing now, oldest first; the loop wraps round.
    size_t at = (PlayPosition() + n - count % n) % n;
    for (size_t i = 0; i < count; ++i) {
        dst[i] = samples_[at];
        at = at + 1 == n ? 0 : at + 1;
    }
    return true;
}

std::vector<SoundSource> FileReplayInput::Sources() const {
    return {SoundSource{path_, description_}};
}

SoundInputState FileReplayInput::State() const {
    constexpr size_t kWindow = kSampleRate / 2;  // the last half second
    const size_t n = samples_.size();
    const size_t count = std::min(kWindow, n);
    size_t at = (PlayPosition() + n - count) % n;
    for (size_t i = 0; i < count; ++i) {
        if (std::abs(static_cast<int>(samples_[at])) > kSoundFloor) {
            return SoundInputState::Sound;
        }
        at = at + 1 == n ? 0 : at + 1;
    }
    return SoundInputState::Silent;
}

}  // namespace orbilux
