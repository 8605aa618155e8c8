// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/beat_lamps.h"

namespace orbilux {

BeatLamps::BeatLamps(LockKeys& keys)
    : lock_lamps_(std::make_unique<LockToggleLamps>(keys)), lamps_(*lock_lamps_) {}

BeatLamps::BeatLamps(KeyboardLamps& lamps) : lamps_(lamps) {}

void BeatLamps::SetLockLamp(char letter, int state) {
    std::lock_guard lock(mutex_);
    SetLockLampLocked(letter, state);
}

void BeatLamps::SetLockLampLocked(char letter, int state) {
    LockKey key;
    switch (letter) {
        case 'n':
        case 'N':
            key = LockKey::Num;
            break;
        case 'c':
        case 'C':
            key = LockKey::Caps;
            break;
        case 's':
        case 'S':
            key = LockKey::Scroll;
            break;
        default:
            return;
    }
    lamps_.Set(key, state != 0);
}

void BeatLamps::DriveKeyboardLamps(bool enabled, int low_flag, int mid_flag, int high_flag) {
    if (!enabled) {
        return;
    }
    std::lock_guard lock(mutex_);
    DriveLocked(low_flag, mid_flag, high_flag);
}

void BeatLamps::DriveIfCurrent(uint64_t generation, bool enabled, int low_flag, int mid_flag,
                               int high_flag) {
    if (!enabled) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (generation == generation_.load() && changes_begun_.load() == 0) {
        DriveLocked(low_flag, mid_flag, high_flag);
    }
}

void BeatLamps::DriveLocked(int low_flag, int mid_flag, int high_flag) {
    if (final_restore_.load()) {
        return;
    }
    ever_driven_ = true;
    const std::array<int, 3> flags = {low_flag != 0 ? 1 : 0, mid_flag != 0 ? 1 : 0,
                                      high_flag != 0 ? 1 : 0};
    constexpr std::array<char, 3> kLetters = {'n', 'c', 's'};
    for (size_t i = 0; i < flags.size(); ++i) {
        // Each read and toggle is a round trip to the X server, each LED write a system call:
        // only when the flag changed.
        if (flags[i] != driven_[i]) {
            SetLockLampLocked(kLetters[i], flags[i]);
            driven_[i] = flags[i];
        }
    }
}

void BeatLamps::BeginLockChange() {
    changes_begun_.fetch_add(1);  // before the generation: a drive that sees the new one waits
    generation_.fetch_add(1);
}

void BeatLamps::EndLockChange() {
    if (changes_begun_.load() > 0) {  // one caller thread: no other can take it to zero meanwhile
        changes_begun_.fetch_sub(1);
    }
}

void BeatLamps::SaveLockStates() {
    std::lock_guard lock(mutex_);
    generation_.fetch_add(1);  // the frames latched since the change begun drive nothing
    driven_ = {-1, -1, -1};
    lamps_.Save();
    EndLockChange();
}

void BeatLamps::RestoreLockStates() {
    std::lock_guard lock(mutex_);
    generation_.fetch_add(1);
    driven_ = {-1, -1, -1};
    lamps_.Restore();
    EndLockChange();
}

void BeatLamps::BeginFinalRestore() {
    final_restore_.store(true);
    std::lock_guard wait_for_drive(mutex_);
}

void BeatLamps::RestoreAtExit() {
    BeginFinalRestore();
    std::lock_guard lock(mutex_);
    if (ever_driven_) {
        lamps_.Restore();
    }
}

int BeatLamps::SavedNum() const {
    std::lock_guard lock(mutex_);
    return lock_lamps_ ? lock_lamps_->SavedNum() : 0;
}

int BeatLamps::SavedCaps() const {
    std::lock_guard lock(mutex_);
    return lock_lamps_ ? lock_lamps_->SavedCaps() : 0;
}

int BeatLamps::SavedScroll() const {
    std::lock_guard lock(mutex_);
    return lock_lamps_ ? lock_lamps_->SavedScroll() : 0;
}

LampStatus BeatLamps::Status() const {
    std::lock_guard lock(mutex_);
    return lamps_.Status();
}

}  // namespace orbilux
