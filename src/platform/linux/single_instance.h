// One copy of the program per user session: an exclusive flock on "<name>.lock" in the user's
// runtime folder ($XDG_RUNTIME_DIR, else /tmp/orbilux-<uid>). The system drops the lock when the
// process dies, however it dies, so a crash never leaves the program unable to start.
#pragma once

#include <string>

namespace orbilux {

class SingleInstance {
  public:
    SingleInstance() = default;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // False only when another process holds the lock. When no lock can be made at all (no safe
    // folder, no file) the program goes on as the only instance and this returns true.
    [[nodiscard]] bool Acquire(const std::string& name = "Orbilux");

    // The lock file's folder, as Acquire chooses it; empty when none is safe.
    static std::string LockFolder();

  private:
    int fd_ = -1;  // held open for the object's life; closing it releases the lock
};

}  // namespace orbilux
