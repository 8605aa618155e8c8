// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted sound input for the menu and tooltip tests: the test sets the server's sources and
// the state; like the real backend it calls the change listener (from whichever thread the test
// changes it on) and remembers each choice.
//
// Threads: `mutex_` guards everything; the listener is called without it held.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "seams/sound_input_choice.h"

namespace orbilux::test {

class FakeSoundInput final : public SoundInputChoice {
  public:
    void SetSources(std::vector<SoundSource> sources) {
        {
            std::lock_guard lock(mutex_);
            sources_ = std::move(sources);
        }
        Changed();
    }
    void SetState(SoundInputState state, std::string description) {
        std::lock_guard lock(mutex_);
        state_ = state;
        description_ = std::move(description);
    }
    void SetCanChoose(bool can) {
        std::lock_guard lock(mutex_);
        can_choose_ = can;
    }
    std::vector<std::string> Choices() const {
        std::lock_guard lock(mutex_);
        return choices_;
    }

    std::vector<SoundSource> Sources() const override {
        std::lock_guard lock(mutex_);
        return sources_;
    }
    std::string Chosen() const override {
        std::lock_guard lock(mutex_);
        return chosen_;
    }
    void Choose(const std::string& name) override {
        {
            std::lock_guard lock(mutex_);
            chosen_ = name;
            choices_.push_back(name);
        }
        Changed();
    }
    bool CanChoose() const override {
        std::lock_guard lock(mutex_);
        return can_choose_;
    }
    SoundInputState State() const override {
        std::lock_guard lock(mutex_);
        return state_;
    }
    std::string CurrentDescription() const override {
        std::lock_guard lock(mutex_);
        return description_;
    }
    void SetChangeListener(std::function<void()> listener) override {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }

  private:
    void Changed() {
        std::function<void()> listener;
        {
            std::lock_guard lock(mutex_);
            listener = listener_;
        }
        if (listener) {
            listener();
        }
    }

    mutable std::mutex mutex_;
    std::vector<SoundSource> sources_;
    std::string chosen_;
    std::vector<std::string> choices_;
    bool can_choose_ = true;
    SoundInputState state_ = SoundInputState::NoServer;
    std::string description_;
    std::function<void()> listener_;
};

}  // namespace orbilux::test
