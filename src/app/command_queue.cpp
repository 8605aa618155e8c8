// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_queue.h"

namespace orbilux {

CommandThread OwnerOf(const Command& command) {
    // The next-steps are the hot keys' own: they read and write settings through the worker's
    // preference file, at the hot keys' place in the cycle.
    const bool worker = std::holds_alternative<commands::NextPreset>(command) ||
                        std::holds_alternative<commands::NextMode>(command) ||
                        std::holds_alternative<commands::NextEffect>(command);
    return worker ? CommandThread::Worker : CommandThread::Ui;
}

Pushed CommandQueue::Push(PostedCommand command) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return Pushed::Refused;
    }
    waiting_.push_back(std::move(command));
    return waiting_.size() == 1 ? Pushed::First : Pushed::Behind;
}

std::optional<PostedCommand> CommandQueue::Begin(CommandThread thread) {
    std::lock_guard lock(mutex_);
    if (waiting_.empty() || running_ || OwnerOf(waiting_.front().command) != thread) {
        return std::nullopt;
    }
    running_ = true;
    return waiting_.front();
}

std::optional<CommandThread> CommandQueue::Finish() {
    std::lock_guard lock(mutex_);
    if (running_) {
        running_ = false;
        waiting_.pop_front();
    }
    if (waiting_.empty()) {
        return std::nullopt;
    }
    return OwnerOf(waiting_.front().command);
}

std::optional<CommandThread> CommandQueue::FirstOwner() const {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
        return std::nullopt;
    }
    return OwnerOf(waiting_.front().command);
}

std::vector<PostedCommand> CommandQueue::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    const auto first_left = waiting_.begin() + (running_ ? 1 : 0);
    std::vector<PostedCommand> left(std::make_move_iterator(first_left),
                                    std::make_move_iterator(waiting_.end()));
    waiting_.erase(first_left, waiting_.end());
    return left;
}

}  // namespace orbilux
