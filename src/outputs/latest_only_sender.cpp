// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/latest_only_sender.h"

#include <pthread.h>

namespace orbilux {

LatestOnlySender::LatestOnlySender(const char* name, std::function<void()> take,
                                   std::function<void()> send)
    : take_(std::move(take)), send_(std::move(send)), thread_([this] { Loop(); }) {
    // Named, so that per-thread figures (top -H, /proc) tell it apart.
    pthread_setname_np(thread_.native_handle(), name);
}

LatestOnlySender::~LatestOnlySender() {
    End();
}

void LatestOnlySender::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return pending_ || stage_ != Stage::Sending; });
        if (stage_ != Stage::Sending) {
            break;
        }
        take_();
        pending_ = false;
        sending_ = true;
        lock.unlock();
        send_();
        lock.lock();
        sending_ = false;
        if (!pending_) {
            idle_.notify_all();
        }
    }
    idle_.notify_all();
}

void LatestOnlySender::End() {
    {
        std::lock_guard lock(mutex_);
        stage_ = Stage::Ended;
        pending_ = false;  // a frame not yet taken is never sent
    }
    work_.notify_one();
    if (thread_.joinable()) {
        thread_.join();  // after a send under way
    }
}

void LatestOnlySender::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return (!pending_ && !sending_) || stage_ != Stage::Sending; });
}

}  // namespace orbilux
