// SPDX-License-Identifier: GPL-3.0-or-later
// LinuxFileSystem::Watch: inotify on one folder, and an eventfd that Wake makes readable for
// good, both polled by WaitForChange. Both descriptors are non-blocking, so TakeChanges never
// waits; a queue that overflowed stands for every file (the name "*").
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/linux/files/linux_file_system.h"

namespace orbilux {

namespace {

// One save through LinuxFileSystem::Replace can raise several of these: IN_CREATE and
// IN_CLOSE_WRITE for the temporary name, then IN_MOVED_FROM for it and IN_MOVED_TO for the final
// name.
constexpr uint32_t kWatched =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;

// Owns both descriptors from construction on; copying is deleted because a second owner would
// close them twice.
class InotifyFolderWatch final : public FolderWatch {
  public:
    InotifyFolderWatch(int inotify, int wake) : inotify_(inotify), wake_(wake) {}
    ~InotifyFolderWatch() override {
        close(inotify_);
        close(wake_);
    }
    InotifyFolderWatch(const InotifyFolderWatch&) = delete;
    InotifyFolderWatch& operator=(const InotifyFolderWatch&) = delete;

    bool WaitForChange() override {
        std::array<pollfd, 2> fds = {pollfd{inotify_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
        for (;;) {
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            // The wake descriptor is tested first, so a wake wins over pending changes. Nothing
            // reads it back to zero, so later calls return false at once too.
            if ((fds[1].revents & POLLIN) != 0) {
                return false;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                return true;
            }
        }
    }

    // Drains the queue and returns names in event order, without the folder; a file that raised
    // three events appears three times.
    std::vector<std::string> TakeChanges() override {
        std::vector<std::string> names;
        // Must hold at least one whole event, or read fails with EINVAL; the longest name needs 16
        // + 256 bytes.
        alignas(inotify_event) std::array<char, 4096> buffer;
        for (;;) {
            const ssize_t n = read(inotify_, buffer.data(), buffer.size());
            if (n <= 0) {
                return names;  // EAGAIN: nothing more
            }
            for (ssize_t at = 0; at < n;) {
                inotify_event event;
                std::memcpy(&event, buffer.data() + at, sizeof event);
                if ((event.mask & IN_Q_OVERFLOW) != 0) {
                    names.emplace_back("*");
                } else if (event.len > 0) {
                    names.emplace_back(buffer.data() + at + sizeof event);  // NUL-padded
                }
                // len includes the padding: "a.dat" is padded to 16 bytes, so the next event
                // starts 16 + 16 = 32 bytes on.
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
    }

    void Wake() override {
        const uint64_t one = 1;
        // The write can fail only with the counter near its maximum, when the descriptor is
        // readable anyway.
        static_cast<void>(write(wake_, &one, sizeof one));
    }

  private:
    const int inotify_;
    const int wake_;
};

}  // namespace

std::unique_ptr<FolderWatch> LinuxFileSystem::Watch(const std::string& folder) {
    const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0) {
        log_.Warn("files: cannot watch " + folder + ": " + std::strerror(errno));
        return nullptr;
    }
    // IN_ONLYDIR makes this fail for a path that is not a folder.
    if (inotify_add_watch(inotify, folder.c_str(), kWatched | IN_ONLYDIR) < 0) {
        log_.Warn("files: cannot watch " + folder + ": " + std::strerror(errno));
        close(inotify);
        return nullptr;
    }
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        close(inotify);
        return nullptr;
    }
    // Ownership of both descriptors passes here; the earlier failure paths close them by hand.
    return std::make_unique<InotifyFolderWatch>(inotify, wake);
}

}  // namespace orbilux
