// SPDX-License-Identifier: GPL-3.0-or-later
// A WLED set to receive sound sync, as far as its effects can tell: each datagram goes through
// the checks and the decoding of WLED's audio-reactive receiver (size, header, the clamps it
// applies, its peak latch), and what is left is what the effects read. Written from WLED's
// published receive code; the v1 format is recognised by its size and header but not decoded
// (nothing here sends it). Pure: the time is passed in.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

namespace orbilux::test {

class WledAudioReceiver {
  public:
    static constexpr size_t kV2Size = 44;     // WLED's packed v2 struct
    static constexpr size_t kV1Size = 88;     // the v1 struct with the ESP32 compiler's padding
    static constexpr size_t kMaxPacket = 88;  // larger datagrams are dropped unread
    static constexpr uint32_t kMinPeakHoldMs = 50;  // a peak stays set at least this long

    // `frame_time_ms`: the strip's frame time (1000 / its frames a second, 42 by default); a peak
    // is held for the longer of it and kMinPeakHoldMs.
    explicit WledAudioReceiver(uint32_t frame_time_ms = 1000 / 42)
        : frame_time_ms_(frame_time_ms) {}

    // One datagram arriving at `now_ms`. True when it was fresh sound data (a v2 packet).
    bool Receive(std::span<const uint8_t> datagram, uint32_t now_ms) {
        const size_t size = datagram.size();
        if (size <= 5 || size > kMaxPacket) {
            return false;
        }
        if (size == kV2Size && HeaderIs(datagram, "00002")) {
            Decode(datagram, now_ms);
            received_format = 2;
            return true;
        }
        received_format = size == kV1Size && HeaderIs(datagram, "00001") ? 1 : 0;
        return false;
    }

    // What the effects read (um_data): volumeSmth, volumeRaw, fftResult, samplePeak,
    // FFT_MajorPeak, my_magnitude.
    float volume_smooth = 0.0f;
    int16_t volume_raw = 0;
    std::array<uint8_t, 16> fft_result{};
    bool sample_peak = false;
    float major_peak = 1.0f;
    float magnitude = 0.0f;
    int received_format = 0;  // 2 v2, 1 v1, 0 unknown

  private:
    // strncmp over 6 bytes against the 5 digits and their terminating zero.
    static bool HeaderIs(std::span<const uint8_t> d, const char* digits) {
        return std::strncmp(reinterpret_cast<const char*>(d.data()), digits, 6) == 0;
    }
    static float FloatAt(std::span<const uint8_t> d, size_t at) {
        float v;
        std::memcpy(&v, d.data() + at, sizeof v);  // the ESP32 is little-endian, as is this host
        return v;
    }
    // Arduino's constrain: a NaN passes through.
    static float Constrain(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

    void AutoResetPeak(uint32_t now_ms) {
        if (now_ms - time_of_peak_ > std::max(kMinPeakHoldMs, frame_time_ms_)) {
            sample_peak = false;
        }
    }

    void Decode(std::span<const uint8_t> d, uint32_t now_ms) {
        volume_smooth = std::fmax(FloatAt(d, 12), 0.0f);
        volume_raw =
            static_cast<int16_t>(std::clamp(std::fmax(FloatAt(d, 8), 0.0f), 0.0f, 32767.0f));
        // A peak already set is left for the effects to answer; a new one starts its hold.
        AutoResetPeak(now_ms);
        if (!sample_peak) {
            sample_peak = d[16] > 0;
            if (sample_peak) {
                time_of_peak_ = now_ms;
            }
        }
        std::copy_n(d.begin() + 18, fft_result.size(), fft_result.begin());
        magnitude = std::fmax(FloatAt(d, 36), 0.0f);
        major_peak = Constrain(FloatAt(d, 40), 1.0f, 11025.0f);
    }

    uint32_t frame_time_ms_;
    uint32_t time_of_peak_ = 0;
};

}  // namespace orbilux::test
