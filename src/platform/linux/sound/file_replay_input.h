// SPDX-License-Identifier: GPL-3.0-or-later
// Replay of a sound file as the sound input: decoded with libsndfile (WAV, FLAC, Ogg and whatever
// else Debian's libsndfile reads) block by block, mixed to mono and resampled to 22050 Hz with
// libsoxr, then played back in real time, looping, with no sound server involved.
//
// Only the 22050 Hz mono result is kept, as 16-bit samples (what the analysis reads; float would
// double the memory for nothing), in one buffer sized at the start: at most kMaxSeconds of it,
// whatever the file's rate and channel count. Playing starts at Open; the rest of the file is
// decoded ahead on the thread "orbilux-decode", which ends when the file is done. A sample not yet
// decoded is heard as silence.
//
// Threads: Open, the destructor and the SoundInputChoice setters on the caller's thread; the
// decoder writes samples_ only at and after decoded_, and publishes them by storing decoded_
// (release). LatestSamples, State and the other reads may be called from any thread without a
// lock: they read samples_ only below decoded_ (acquire). No mutex.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "seams/audio_input.h"
#include "seams/sound_input_choice.h"

namespace orbilux {

class ReplayDecoder;

class FileReplayInput final : public AudioInput, public SoundInputChoice {
  public:
    // Longer files are replayed from their first part only, to bound the memory.
    static constexpr int kMaxSeconds = 30 * 60;
    // The most samples kept, at 22050 Hz: 30 minutes are 39,690,000 samples, about 76 MiB.
    static constexpr size_t kMaxSamples = static_cast<size_t>(kMaxSeconds) * kSampleRate;
    // A sample magnitude above this (of 32767) counts as sound, as for live capture.
    static constexpr int kSoundFloor = 64;

    // Opens `path` and starts playing it; nullptr with `error` set (a sentence for the user)
    // when it cannot: not a regular file, no sound in it, or not enough memory.
    static std::unique_ptr<FileReplayInput> Open(const std::string& path, std::string& error);
    // Stops the decoder (within one block) and waits for it.
    ~FileReplayInput() override;
    FileReplayInput(const FileReplayInput&) = delete;
    FileReplayInput& operator=(const FileReplayInput&) = delete;

    // The file plays from its opening; the saved source does not apply.
    void Start(const std::string&) override {}
    [[nodiscard]] bool LatestSamples(int16_t* dst, size_t count) override;

    // SoundInputChoice: the one "source" is the file.
    std::vector<SoundSource> Sources() const override;
    std::string Chosen() const override { return path_; }
    void Choose(const std::string&) override {}
    bool CanChoose() const override { return false; }
    SoundInputState State() const override;
    std::string CurrentDescription() const override { return description_; }
    void SetChangeListener(std::function<void()>) override {}

    // The length of the loop at 22050 Hz: from the file's header while decoding, then exact.
    size_t SampleCount() const { return length_.load(std::memory_order_acquire); }
    // The samples decoded so far (from the file's beginning).
    size_t DecodedCount() const { return decoded_.load(std::memory_order_acquire); }
    // True once the whole file (or its first kMaxSeconds) is decoded, or decoding stopped at a
    // fault in the file; the loop's length is then final.
    bool Decoded() const { return stage_.load(std::memory_order_acquire) == Stage::Finished; }

  private:
    // The decoder's lifecycle: only forward.
    enum class Stage { Decoding, Stopping, Finished };

    FileReplayInput(std::string path, std::unique_ptr<ReplayDecoder> decoder,
                    std::unique_ptr<int16_t[]> samples, size_t capacity);
    void Decode();  // the decoder thread
    // Index (into samples_) of the sample that is playing now, in a loop of `length`.
    size_t PlayPosition(size_t length) const;
    int16_t SampleAt(size_t index, size_t decoded) const {
        return index < decoded ? samples_[index] : int16_t{0};
    }

    const std::string path_;
    const std::string description_;           // the file's name without its folder
    std::unique_ptr<ReplayDecoder> decoder_;  // only the decoder thread uses it after Open
    const std::unique_ptr<int16_t[]> samples_;
    const size_t capacity_;
    std::atomic<size_t> decoded_{0};
    std::atomic<size_t> length_;
    std::atomic<Stage> stage_{Stage::Decoding};
    const std::chrono::steady_clock::time_point start_;
    std::thread thread_;
};

}  // namespace orbilux
