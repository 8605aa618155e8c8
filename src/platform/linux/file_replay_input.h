// Replay of a sound file as the sound input: decoded whole with libsndfile (WAV, FLAC, Ogg and
// whatever else Debian's libsndfile reads), mixed to mono and resampled to 22050 Hz with libsoxr,
// then played back in real time, looping, with no sound server involved.
//
// Threads: after Open the object is immutable (the samples and the start time), so LatestSamples
// and the SoundInputChoice reads may be called from any thread without a lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "seams/audio_input.h"
#include "seams/sound_input_choice.h"

namespace orbilux {

class FileReplayInput final : public AudioInput, public SoundInputChoice {
  public:
    // Longer files are replayed from their first part only, to bound the memory (2 bytes a
    // sample: 30 minutes are about 80 MB).
    static constexpr int kMaxSeconds = 30 * 60;
    // A sample magnitude above this (of 32767) counts as sound, as for live capture.
    static constexpr int kSoundFloor = 64;

    // Decodes `path`; nullptr with `error` set (a sentence for the user) when it cannot.
    static std::unique_ptr<FileReplayInput> Open(const std::string& path, std::string& error);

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

    size_t SampleCount() const { return samples_.size(); }

  private:
    FileReplayInput(std::string path, std::vector<int16_t> samples);
    // Index (into samples_) of the sample that is playing now.
    size_t PlayPosition() const;

    const std::string path_;
    const std::string description_;  // the file's name without its folder
    const std::vector<int16_t> samples_;
    const std::chrono::steady_clock::time_point start_;
};

}  // namespace orbilux
