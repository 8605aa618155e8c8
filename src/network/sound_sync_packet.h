// SPDX-License-Identifier: GPL-3.0-or-later
// WLED's audio-sync packet, version 2: 44 bytes, little-endian, packed, as WLED's audio-reactive
// receivers (and its MoonModules fork, which fills two gaps) read it. Pure: no I/O.
//
// Threads: none shared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orbilux {

inline constexpr size_t kSoundSyncPacketSize = 44;  // receivers drop any other size
inline constexpr int kGeqChannelCount = 16;
inline constexpr int kMaxGeqValue = 254;            // WLED's senders never send 255
inline constexpr float kMinMajorPeakHz = 1.0f;      // the range WLED's effects expect
inline constexpr float kMaxMajorPeakHz = 11025.0f;  // half of 22050 Hz

using SoundSyncPacket = std::array<uint8_t, kSoundSyncPacketSize>;

struct SoundSyncFields {
    uint16_t pressure = 0;       // offset 6: sound pressure, 8.8 fixed point (fork), or 0
    float sample_raw = 0.0f;     // offset 8: input level, 0..255
    float sample_smooth = 0.0f;  // offset 12: the same smoothed, 0..255
    uint8_t sample_peak = 0;     // offset 16: 1 in a beat's first cycle
    uint8_t frame_counter = 0;   // offset 17: +1 a packet (fork)
    std::array<int, kGeqChannelCount> geq{};  // offset 18: 0..254 (clamped here)
    uint16_t zero_crossings = 0;              // offset 34: zero crossings in 50 ms (fork), or 0
    float fft_magnitude = 0.0f;              // offset 36: the strongest bin, on WLED's scale (>= 0)
    float fft_major_peak = kMinMajorPeakHz;  // offset 40: its frequency, clamped to 1..11025 Hz
};

// The packet of `f`: header "00002\0", then the fields at their offsets. Negative or NaN levels
// and magnitudes are sent as 0.
SoundSyncPacket EncodeSoundSync(const SoundSyncFields& f);

// The fields back from a packet, as a receiver reads them (for tests and tools).
SoundSyncFields DecodeSoundSync(const SoundSyncPacket& p);

}  // namespace orbilux
