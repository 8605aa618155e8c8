// SPDX-License-Identifier: GPL-3.0-or-later
// One sound file decoded block by block into 22050 Hz mono 16-bit samples: libsndfile reads a
// block of frames, the channels are averaged, libsoxr resamples. What a block needs stays small
// and the same whatever the file's rate or channel count.
//
// Threads: used by one thread at a time (opened on the caller's, then handed to the decoder
// thread of FileReplayInput).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orbilux {

class ReplayDecoder {
  public:
    // Opens `path` for reading: refused at once (nullptr, `error` a sentence for the user) when it
    // is not a regular file, cannot be read or has no sound in it. At most `max_samples` come out.
    static std::unique_ptr<ReplayDecoder> Open(const std::string& path, size_t max_samples,
                                               std::string& error);
    ~ReplayDecoder();
    ReplayDecoder(const ReplayDecoder&) = delete;
    ReplayDecoder& operator=(const ReplayDecoder&) = delete;

    // How many samples the file gives at 22050 Hz by its header, at most max_samples; the last
    // few may differ (the resampler's rounding, a file shorter than its header says).
    size_t ExpectedSamples() const { return expected_; }
    // Decodes one block (or, at the end, one piece of the resampler's tail) and writes what came
    // out to dst: the count written, at most about 22050. `room` is all the space there is left:
    // when it fills, the rest of the file is dropped and Finished() is true. Nothing more comes
    // once Finished().
    [[nodiscard]] size_t Next(int16_t* dst, size_t room);
    bool Finished() const { return finished_; }
    // Set when reading stopped at a fault in the file (what was decoded before stays good).
    const std::string& Error() const { return error_; }

  private:
    struct Parts;
    explicit ReplayDecoder(std::unique_ptr<Parts> parts);
    // Converts `count` samples to dst, keeping to room and the cap.
    size_t Emit(const float* from, size_t count, int16_t* dst, size_t room);
    size_t Resample(const float* in, size_t count, int16_t* dst, size_t room);
    size_t Flush(int16_t* dst, size_t room);

    std::unique_ptr<Parts> parts_;
    size_t expected_ = 0;
    size_t max_samples_ = 0;
    size_t emitted_ = 0;        // samples written so far
    int64_t frames_left_ = 0;   // frames of the file still to be read
    int64_t block_frames_ = 1;  // frames read per block
    bool input_done_ = false;
    bool finished_ = false;
    std::string error_;
    std::vector<float> frames_;  // one block of interleaved frames
    std::vector<float> mono_;    // the same block mixed to mono
    std::vector<float> out_;     // resampled samples of one call
};

}  // namespace orbilux
