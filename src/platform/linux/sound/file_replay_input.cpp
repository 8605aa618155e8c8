// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/sound/file_replay_input.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>

#include "platform/linux/sound/replay_decoder.h"

namespace orbilux {

namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NoMemory(const std::string& path, size_t samples) {
    const size_t mib = (samples * sizeof(int16_t) + (1u << 20) - 1) >> 20;
    return "not enough memory to replay the sound file " + path + " (" + std::to_string(mib) +
           " MiB needed)";
}

}  // namespace

std::unique_ptr<FileReplayInput> FileReplayInput::Open(const std::string& path,
                                                       std::string& error) {
    size_t capacity = 0;
    try {
        std::unique_ptr<ReplayDecoder> decoder = ReplayDecoder::Open(path, kMaxSamples, error);
        if (!decoder) {
            return nullptr;
        }
        capacity = decoder->ExpectedSamples();
        // Left uninitialised: a page is taken only when the decoder writes into it.
        std::unique_ptr<int16_t[]> samples(new (std::nothrow) int16_t[capacity]);
        if (!samples) {
            error = NoMemory(path, capacity);
            return nullptr;
        }
        // The first samples before playing starts, so that a file that gives none is refused.
        size_t first = 0;
        while (first == 0 && !decoder->Finished()) {
            first = decoder->Next(samples.get(), capacity);
        }
        if (first == 0) {
            error = "cannot read the sound file " + path + ": " +
                    (decoder->Error().empty() ? "no sound in it" : decoder->Error());
            return nullptr;
        }
        std::unique_ptr<FileReplayInput> input(
            new FileReplayInput(path, std::move(decoder), std::move(samples), capacity));
        input->decoded_.store(first, std::memory_order_release);
        if (input->decoder_->Finished()) {
            input->length_.store(first, std::memory_order_release);
            input->stage_.store(Stage::Finished, std::memory_order_release);
            input->decoder_.reset();
        } else {
            input->thread_ = std::thread([raw = input.get()] { raw->Decode(); });
            pthread_setname_np(input->thread_.native_handle(), "orbilux-decode");
        }
        return input;
    } catch (const std::bad_alloc&) {
        error = NoMemory(path, capacity);
    } catch (const std::system_error&) {
        error = NoMemory(path, capacity);  // no memory for the decoder thread's stack
    }
    return nullptr;
}

FileReplayInput::FileReplayInput(std::string path, std::unique_ptr<ReplayDecoder> decoder,
                                 std::unique_ptr<int16_t[]> samples, size_t capacity)
    : path_(std::move(path)),
      description_(BaseName(path_)),
      decoder_(std::move(decoder)),
      samples_(std::move(samples)),
      capacity_(capacity),
      length_(capacity),
      start_(std::chrono::steady_clock::now()) {}

FileReplayInput::~FileReplayInput() {
    Stage expected = Stage::Decoding;
    stage_.compare_exchange_strong(expected, Stage::Stopping, std::memory_order_acq_rel);
    if (thread_.joinable()) {
        thread_.join();
    }
}

void FileReplayInput::Decode() {
    size_t decoded = decoded_.load(std::memory_order_relaxed);
    while (!decoder_->Finished() && stage_.load(std::memory_order_acquire) == Stage::Decoding) {
        decoded += decoder_->Next(samples_.get() + decoded, capacity_ - decoded);
        decoded_.store(decoded, std::memory_order_release);
    }
    // A file shorter than its header said loops over what it gave.
    length_.store(std::min(decoded, capacity_), std::memory_order_release);
    stage_.store(Stage::Finished, std::memory_order_release);
    decoder_.reset();  // the file closed, the resampler freed: the thread ends here
}

size_t FileReplayInput::PlayPosition(size_t length) const {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    // Nanoseconds times 22050 stays within 64 bits for about 13 years of running.
    const auto played = static_cast<uint64_t>(ns) * kSampleRate / 1000000000u;
    return static_cast<size_t>(played % length);
}

bool FileReplayInput::LatestSamples(int16_t* dst, size_t count) {
    const size_t n = SampleCount();
    const size_t decoded = DecodedCount();
    // The `count` samples before the one playing now, oldest first; the loop wraps round.
    size_t at = (PlayPosition(n) + n - count % n) % n;
    for (size_t i = 0; i < count; ++i) {
        dst[i] = SampleAt(at, decoded);
        at = at + 1 == n ? 0 : at + 1;
    }
    return true;
}

std::vector<SoundSource> FileReplayInput::Sources() const {
    return {SoundSource{path_, description_}};
}

SoundInputState FileReplayInput::State() const {
    constexpr size_t kWindow = kSampleRate / 2;  // the last half second
    const size_t n = SampleCount();
    const size_t decoded = DecodedCount();
    const size_t count = std::min(kWindow, n);
    size_t at = (PlayPosition(n) + n - count) % n;
    for (size_t i = 0; i < count; ++i) {
        if (std::abs(static_cast<int>(SampleAt(at, decoded))) > kSoundFloor) {
            return SoundInputState::Sound;
        }
        at = at + 1 == n ? 0 : at + 1;
    }
    return SoundInputState::Silent;
}

}  // namespace orbilux
