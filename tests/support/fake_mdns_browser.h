// SPDX-License-Identifier: GPL-3.0-or-later
// The mDNS seam in memory, as avahi-daemon answers a browse: every announcement of the type
// asked for (a device announced on two interfaces comes twice; identical ones once), at once
// rather than after the wait; or, with the daemon stopped, nothing and Avahi's own reason.
//
// Threads: any; `mutex_` guards everything.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "seams/mdns_browser.h"

namespace orbilux::test {

class FakeMdnsBrowser final : public MdnsBrowser {
  public:
    struct Browsed {
        std::string type;
        std::chrono::milliseconds wait;
    };

    void Announce(const std::string& type, const MdnsService& service) {
        std::lock_guard lock(mutex_);
        announced_.emplace_back(type, service);
    }
    void StopDaemon() {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    std::vector<Browsed> Browses() const {
        std::lock_guard lock(mutex_);
        return browses_;
    }

    MdnsBrowseResult Browse(const std::string& type, std::chrono::milliseconds wait) override {
        std::lock_guard lock(mutex_);
        browses_.push_back({type, wait});
        MdnsBrowseResult result;
        if (!running_) {
            result.why = "Daemon not running";  // avahi_strerror(AVAHI_ERR_NO_DAEMON)
            return result;
        }
        result.browsed = true;
        for (const auto& [t, s] : announced_) {
            if (t == type && std::find(result.services.begin(), result.services.end(), s) ==
                                 result.services.end()) {
                result.services.push_back(s);
            }
        }
        return result;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, MdnsService>> announced_;
    std::vector<Browsed> browses_;
    bool running_ = true;
};

}  // namespace orbilux::test
