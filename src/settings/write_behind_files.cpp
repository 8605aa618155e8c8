// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/write_behind_files.h"

#include <pthread.h>

#include <utility>

namespace orbilux {

namespace {

// Stands for the advisory lock of an open through memory: the writer takes the real one.
class DeferredLock final : public FileLock {};

FileRead Capped(const FileRead& content, size_t max_bytes) {
    if (content.Ok() && content.bytes.size() > max_bytes) {
        return FileRead{FileStatus::TooLarge, {}};
    }
    return content;
}

LockedRead WithDeferredLock(FileRead read) {
    LockedRead opened;
    if (read.Ok()) {
        opened.lock = std::make_unique<DeferredLock>();
    }
    opened.read = std::move(read);
    return opened;
}

}  // namespace

struct WriteBehindFiles::Shared {
    Shared(FileSystem& d, Log& l) : disk(d), log(l) {}

    FileSystem& disk;
    Log& log;
    std::mutex mutex;
    std::condition_variable changed;  // a job handed over or done, or the stop
    // Guarded by `mutex`:
    std::map<std::string, Entry> entries;
    std::deque<Job> queue;   // not yet taken by the writer
    uint64_t handed = 0;     // jobs handed over so far (the last one's number)
    uint64_t done = 0;       // the number of the last job done
    bool stop = false;       // the object is going: end once the queue is empty
    bool abandoned = false;  // the object went with the writer stuck: do nothing more
    bool watched = false;    // the folder's changes refresh memory (set before any use)
    uint64_t memory_misses = 0;
};

WriteBehindFiles::WriteBehindFiles(FileSystem& disk, Log& log, std::string watched_folder)
    : disk_(disk),
      watched_folder_(std::move(watched_folder)),
      shared_(std::make_shared<Shared>(disk, log)) {
    writer_ = std::thread(WriterLoop, shared_);
    if (!watched_folder_.empty()) {
        watch_ = disk_.Watch(watched_folder_);
    }
    if (watch_) {
        shared_->watched = true;
        watcher_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "orbilux-watch");
            while (watch_->WaitForChange()) {
                TakeChanges();
            }
        });
    }
}

void WriteBehindFiles::TakeChanges() {
    std::lock_guard hand_over(watch_mutex_);
    if (!watch_) {
        return;
    }
    const std::vector<std::string> names = watch_->TakeChanges();
    if (names.empty()) {
        return;
    }
    std::vector<std::string> paths;
    {
        std::lock_guard lock(shared_->mutex);
        for (const std::string& name : names) {
            const std::string path = watched_folder_ == "." ? name : watched_folder_ + "/" + name;
            for (const auto& [held, entry] : shared_->entries) {
                if (name == "*" || held == path) {
                    paths.push_back(held);
                }
            }
        }
    }
    Preload(paths);
}

WriteBehindFiles::~WriteBehindFiles() {
    if (watch_) {
        watch_->Wake();
        watcher_.join();
    }
    const bool finished = Finish(kExitWriteWait);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        if (!finished) {
            shared_->log.Warn("files: " + std::to_string(shared_->handed - shared_->done) +
                              " writes and reads not done: the disk does not answer");
            shared_->abandoned = true;
            shared_->queue.clear();
        }
    }
    shared_->changed.notify_all();
    if (finished) {
        writer_.join();
    } else {
        writer_.detach();  // stuck in the disk; it touches nothing of ours when it returns
    }
}

void WriteBehindFiles::WriterLoop(std::shared_ptr<Shared> shared) {
    pthread_setname_np(pthread_self(), "orbilux-files");
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] { return !shared->queue.empty() || shared->stop; });
        if (shared->abandoned || shared->queue.empty()) {
            return;
        }
        Job job = std::move(shared->queue.front());
        shared->queue.pop_front();
        const uint64_t number = shared->done + 1;
        lock.unlock();

        FileRead now;
        bool from_disk = false;  // `now` is what the disk holds
        if (job.kind == Job::Kind::Write) {
            // PrefFile's rule at Close, with the lock held for the rewrite: another opener's file,
            // or one that can only be read, is left as it is.
            LockedRead opened = shared->disk.OpenForUpdate(job.path, kMaxFileBytes);
            if (opened.read.status != FileStatus::Absent && opened.lock == nullptr) {
                shared->log.Info("files: " + job.path +
                                 " not written: it can only be read, or another opener holds it");
                now = std::move(opened.read);
                from_disk = true;
            } else if (shared->disk.Replace(job.path, job.bytes) == WriteResult::Failed) {
                now = shared->disk.Read(job.path, kMaxFileBytes);
                from_disk = true;
            }
        } else {
            now = shared->disk.Read(job.path, kMaxFileBytes);
            from_disk = true;
        }

        lock.lock();
        if (shared->abandoned) {
            return;
        }
        Entry& entry = shared->entries[job.path];
        if (job.kind == Job::Kind::Write) {
            --entry.pending;
        } else {
            entry.refresh_queued = false;
        }
        // Memory takes what the disk holds only when no later write is waiting to change it.
        if (entry.pending == 0) {
            if (from_disk) {
                entry.content = std::move(now);
            }
            entry.refreshed = std::chrono::steady_clock::now();
        }
        shared->done = number;
        shared->changed.notify_all();
    }
}

FileRead WriteBehindFiles::Read(const std::string& path, size_t max_bytes) {
    {
        std::lock_guard lock(shared_->mutex);
        const auto it = shared_->entries.find(path);
        if (it != shared_->entries.end() && it->second.pending > 0) {
            return Capped(it->second.content, max_bytes);
        }
    }
    FileRead read = disk_.Read(path, kMaxFileBytes);
    std::lock_guard lock(shared_->mutex);
    Entry& entry = shared_->entries[path];
    if (entry.pending == 0) {  // no write came while the disk was read
        entry.content = read;
        entry.refreshed = std::chrono::steady_clock::now();
    }
    return Capped(read, max_bytes);
}

LockedRead WriteBehindFiles::OpenForUpdate(const std::string& path, size_t max_bytes) {
    return WithDeferredLock(Read(path, max_bytes));
}

WriteResult WriteBehindFiles::Replace(const std::string& path, std::string_view bytes) {
    {
        std::lock_guard lock(shared_->mutex);
        Entry& entry = shared_->entries[path];
        entry.content = FileRead{FileStatus::Ok, std::string(bytes)};
        std::deque<Job>& queue = shared_->queue;
        // A rewrite of the file the writer has not started yet, with nothing after it: one write
        // of the newer bytes keeps the order.
        if (!queue.empty() && queue.back().kind == Job::Kind::Write && queue.back().path == path) {
            queue.back().bytes = bytes;
        } else {
            queue.push_back(Job{Job::Kind::Write, path, std::string(bytes)});
            ++entry.pending;
            ++shared_->handed;
        }
    }
    shared_->changed.notify_all();
    return WriteResult::Queued;
}

bool WriteBehindFiles::CreateNew(const std::string& path, std::string_view bytes) {
    const bool made = disk_.CreateNew(path, bytes);
    if (made) {
        std::lock_guard lock(shared_->mutex);
        Entry& entry = shared_->entries[path];
        if (entry.pending == 0) {
            entry.content = FileRead{FileStatus::Ok, std::string(bytes)};
            entry.refreshed = std::chrono::steady_clock::now();
        }
    }
    return made;
}

bool WriteBehindFiles::Remove(const std::string& path) {
    {
        std::lock_guard lock(shared_->mutex);
        const auto it = shared_->entries.find(path);
        if (it != shared_->entries.end() && it->second.pending == 0) {
            shared_->entries.erase(it);
        }
    }
    return disk_.Remove(path);
}

void WriteBehindFiles::Preload(const std::vector<std::string>& paths) {
    {
        std::lock_guard lock(shared_->mutex);
        for (const std::string& path : paths) {
            Entry& entry = shared_->entries[path];
            if (entry.refresh_queued) {
                continue;
            }
            entry.refresh_queued = true;
            shared_->queue.push_back(Job{Job::Kind::Refresh, path, {}});
            ++shared_->handed;
        }
    }
    shared_->changed.notify_all();
}

bool WriteBehindFiles::Finish(std::chrono::milliseconds bound) {
    TakeChanges();
    std::unique_lock lock(shared_->mutex);
    const uint64_t target = shared_->handed;
    return shared_->changed.wait_for(lock, bound, [&] { return shared_->done >= target; });
}

uint64_t WriteBehindFiles::MemoryMisses() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->memory_misses;
}

FileRead WriteBehindFiles::MemoryView::Read(const std::string& path, size_t max_bytes) {
    Shared& shared = *owner_.shared_;
    {
        std::lock_guard lock(shared.mutex);
        const auto it = shared.entries.find(path);
        if (it != shared.entries.end() && it->second.refreshed.time_since_epoch().count() != 0) {
            Entry& entry = it->second;
            const auto now = std::chrono::steady_clock::now();
            if (!shared.watched && entry.pending == 0 && !entry.refresh_queued &&
                now - entry.refreshed >= kRefreshSpacing) {
                entry.refresh_queued = true;
                shared.queue.push_back(Job{Job::Kind::Refresh, path, {}});
                ++shared.handed;
                shared.changed.notify_all();
            }
            return Capped(entry.content, max_bytes);
        }
        if (it != shared.entries.end() && it->second.pending > 0) {
            return Capped(it->second.content, max_bytes);
        }
        ++shared.memory_misses;
    }
    return owner_.Read(path, max_bytes);
}

LockedRead WriteBehindFiles::MemoryView::OpenForUpdate(const std::string& path, size_t max_bytes) {
    return WithDeferredLock(Read(path, max_bytes));
}

}  // namespace orbilux
