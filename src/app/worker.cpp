#include "app/worker.h"

namespace orbilux {

void Worker::Done::Set() {
    std::lock_guard lock(mutex_);
    done_ = true;
    cv_.notify_all();
}

void Worker::Start(std::function<void()> cycle, std::chrono::milliseconds pause) {
    if (thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
    }
    thread_ = std::thread([this, cycle = std::move(cycle), pause] {
        for (;;) {
            cycle();
            std::unique_lock lock(mutex_);
            if (cv_.wait_for(lock, pause, [this] { return stop_; })) {
                return;
            }
        }
    });
}

void Worker::Stop() {
    std::shared_ptr<Done> waiting;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        waiting = waiting_;
    }
    cv_.notify_all();
    if (waiting) {
        std::lock_guard lock(waiting->mutex_);
        waiting->stopped_ = true;
        waiting->cv_.notify_all();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::shared_ptr<Worker::Done> Worker::NewDone() {
    return std::make_shared<Done>();
}

bool Worker::WaitUntilDone(const std::shared_ptr<Done>& done) {
    {
        std::lock_guard lock(mutex_);
        if (stop_) {
            return false;
        }
        waiting_ = done;
    }
    bool finished;
    {
        std::unique_lock lock(done->mutex_);
        done->cv_.wait(lock, [&] { return done->done_ || done->stopped_; });
        finished = done->done_;
    }
    std::lock_guard lock(mutex_);
    waiting_.reset();
    return finished;
}

}  // namespace orbilux
