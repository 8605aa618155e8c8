// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/sound_sync_packet.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace orbilux {
namespace {

constexpr char kHeader[6] = {'0', '0', '0', '0', '2', '\0'};
constexpr size_t kPressureAt = 6, kRawAt = 8, kSmoothAt = 12, kPeakAt = 16, kCounterAt = 17,
                 kGeqAt = 18, kCrossingsAt = 34, kMagnitudeAt = 36, kMajorPeakAt = 40;

void Put16(SoundSyncPacket& p, size_t at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v & 0xFF);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutFloat(SoundSyncPacket& p, size_t at, float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    for (size_t i = 0; i < 4; ++i) {
        p[at + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}
uint16_t Get16(const SoundSyncPacket& p, size_t at) {
    return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}
float GetFloat(const SoundSyncPacket& p, size_t at) {
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) {
        bits |= static_cast<uint32_t>(p[at + i]) << (8 * i);
    }
    return std::bit_cast<float>(bits);
}
float NotBelowZero(float v) {
    return v >= 0.0f ? v : 0.0f;  // NaN fails the comparison too
}

}  // namespace

SoundSyncPacket EncodeSoundSync(const SoundSyncFields& f) {
    SoundSyncPacket p{};
    std::memcpy(p.data(), kHeader, sizeof kHeader);
    Put16(p, kPressureAt, f.pressure);
    PutFloat(p, kRawAt, NotBelowZero(f.sample_raw));
    PutFloat(p, kSmoothAt, NotBelowZero(f.sample_smooth));
    p[kPeakAt] = f.sample_peak;
    p[kCounterAt] = f.frame_counter;
    for (size_t i = 0; i < f.geq.size(); ++i) {
        p[kGeqAt + i] = static_cast<uint8_t>(std::clamp(f.geq[i], 0, kMaxGeqValue));
    }
    Put16(p, kCrossingsAt, f.zero_crossings);
    PutFloat(p, kMagnitudeAt, NotBelowZero(f.fft_magnitude));
    const float peak = std::isnan(f.fft_major_peak) ? kMinMajorPeakHz : f.fft_major_peak;
    PutFloat(p, kMajorPeakAt, std::clamp(peak, kMinMajorPeakHz, kMaxMajorPeakHz));
    return p;
}

SoundSyncFields DecodeSoundSync(const SoundSyncPacket& p) {
    SoundSyncFields f;
    f.pressure = Get16(p, kPressureAt);
    f.sample_raw = GetFloat(p, kRawAt);
    f.sample_smooth = GetFloat(p, kSmoothAt);
    f.sample_peak = p[kPeakAt];
    f.frame_counter = p[kCounterAt];
    for (size_t i = 0; i < f.geq.size(); ++i) {
        f.geq[i] = p[kGeqAt + i];
    }
    f.zero_crossings = Get16(p, kCrossingsAt);
    f.fft_magnitude = GetFloat(p, kMagnitudeAt);
    f.fft_major_peak = GetFloat(p, kMajorPeakAt);
    return f;
}

}  // namespace orbilux
