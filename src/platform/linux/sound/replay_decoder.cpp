// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/sound/replay_decoder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "seams/audio_input.h"

namespace orbilux {

namespace {

constexpr sf_count_t kReadFrames = 4096;  // frames decoded per block, at most
constexpr size_t kOutBlock = 16384;       // samples one resampler call may give (64 KiB)

}  // namespace

struct ReplayDecoder::Parts {
    int fd = -1;
    SNDFILE* file = nullptr;
    soxr_t soxr = nullptr;
    SF_INFO info{};
    ~Parts() {
        if (soxr != nullptr) {
            soxr_delete(soxr);
        }
        if (file != nullptr) {
            sf_close(file);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
};

std::unique_ptr<ReplayDecoder> ReplayDecoder::Open(const std::string& path, size_t max_samples,
                                                   std::string& error) {
    const std::string what = "cannot read the sound file " + path + ": ";
    auto parts = std::make_unique<Parts>();
    // Non-blocking, so that a FIFO does not wait for a writer; refused just below.
    parts->fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (parts->fd < 0) {
        error = what + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(parts->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = what + "not a regular file";
        return nullptr;
    }
    parts->file = sf_open_fd(parts->fd, SFM_READ, &parts->info, SF_FALSE);
    if (parts->file == nullptr) {
        error = what + sf_strerror(nullptr);
        return nullptr;
    }
    const SF_INFO& info = parts->info;
    if (info.channels < 1 || info.samplerate < 1 || info.frames <= 0) {
        error = what + "no sound in it";
        return nullptr;
    }
    if (info.samplerate != kSampleRate) {
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t e = nullptr;
        parts->soxr = soxr_create(info.samplerate, kSampleRate, 1, &e, nullptr, &quality, nullptr);
        if (parts->soxr == nullptr || e != nullptr) {
            error = "cannot convert the sound file " + path + ": " + (e ? e : "no resampler");
            return nullptr;
        }
    }
    std::unique_ptr<ReplayDecoder> d(new ReplayDecoder(std::move(parts)));
    d->max_samples_ = max_samples;
    const double expected =
        std::round(static_cast<double>(info.frames) * kSampleRate / info.samplerate);
    d->expected_ =
        expected >= static_cast<double>(max_samples) ? max_samples : static_cast<size_t>(expected);
    // The cap's input and one second more, so that the resampler's delay does not cut its end.
    const double cap_frames =
        (static_cast<double>(max_samples) / kSampleRate + 1.0) * info.samplerate;
    d->frames_left_ = static_cast<double>(info.frames) < cap_frames
                          ? static_cast<int64_t>(info.frames)
                          : static_cast<int64_t>(cap_frames);
    if (d->expected_ == 0) {
        error = what + "no sound in it";
        return nullptr;
    }
    // Fewer frames a block for a low rate, so that one block gives about kOutBlock samples or
    // less and a stop request waits for little work (a 1 Hz file: one frame, 22050 samples).
    d->block_frames_ = std::clamp<sf_count_t>(
        static_cast<sf_count_t>(kOutBlock) * info.samplerate / kSampleRate, 1, kReadFrames);
    d->frames_.resize(static_cast<size_t>(d->block_frames_ * info.channels));
    d->mono_.resize(static_cast<size_t>(d->block_frames_));
    d->out_.resize(kOutBlock);
    return d;
}

ReplayDecoder::ReplayDecoder(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

ReplayDecoder::~ReplayDecoder() = default;

size_t ReplayDecoder::Emit(const float* from, size_t count, int16_t* dst, size_t room) {
    const size_t n = std::min({count, room, max_samples_ - emitted_});
    for (size_t i = 0; i < n; ++i) {
        dst[i] = static_cast<int16_t>(std::lrint(std::clamp(from[i], -1.0f, 1.0f) * 32767.0f));
    }
    emitted_ += n;
    if (n == room || emitted_ == max_samples_) {
        finished_ = true;  // all the room there is: the rest of the file is past the cap
    }
    return n;
}

size_t ReplayDecoder::Resample(const float* in, size_t count, int16_t* dst, size_t room) {
    if (parts_->soxr == nullptr) {
        return Emit(in, count, dst, room);
    }
    // Upsampling by a large ratio (a 1 Hz file) turns one frame into many samples: feed the
    // resampler so little at a time that one call's output fits out_.
    const auto rate = static_cast<size_t>(parts_->info.samplerate);
    const size_t feed = std::max<size_t>(1, kOutBlock * rate / kSampleRate / 2);
    size_t written = 0;
    size_t at = 0;
    while (at < count && !finished_) {
        size_t used = 0;
        size_t got = 0;
        const soxr_error_t e = soxr_process(parts_->soxr, in + at, std::min(feed, count - at),
                                            &used, out_.data(), out_.size(), &got);
        if (e != nullptr) {
            error_ = e;
            finished_ = true;
            break;
        }
        written += Emit(out_.data(), got, dst + written, room - written);
        at += used;
    }
    return written;
}

size_t ReplayDecoder::Flush(int16_t* dst, size_t room) {
    size_t got = 0;
    if (parts_->soxr == nullptr ||
        soxr_process(parts_->soxr, nullptr, 0, nullptr, out_.data(), out_.size(), &got) !=
            nullptr ||
        got == 0) {
        finished_ = true;  // the resampler's tail is out
        return 0;
    }
    return Emit(out_.data(), got, dst, room);
}

size_t ReplayDecoder::Next(int16_t* dst, size_t room) {
    if (finished_) {
        return 0;
    }
    if (input_done_) {
        return Flush(dst, room);
    }
    const int channels = parts_->info.channels;
    const sf_count_t want = std::min<sf_count_t>(block_frames_, frames_left_);
    const sf_count_t got = want > 0 ? sf_readf_float(parts_->file, frames_.data(), want) : 0;
    if (got <= 0) {
        if (sf_error(parts_->file) != SF_ERR_NO_ERROR) {
            error_ = sf_strerror(parts_->file);
        }
        input_done_ = true;
        return Flush(dst, room);
    }
    frames_left_ -= got;
    for (sf_count_t f = 0; f < got; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) {
            sum += frames_[static_cast<size_t>(f * channels + c)];
        }
        mono_[static_cast<size_t>(f)] = sum / static_cast<float>(channels);
    }
    return Resample(mono_.data(), static_cast<size_t>(got), dst, room);
}

}  // namespace orbilux
