// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/token_throttle.h"

#include "remote/remote_limits.h"

namespace orbilux::remote {

bool TokenThrottle::Waiting(const std::string& address, Clock::time_point now) {
    Forget(now);
    return waits_until_.contains(address);
}

void TokenThrottle::Wrong(const std::string& address, Clock::time_point now) {
    Forget(now);
    std::deque<Clock::time_point>& times = wrong_[address];
    times.push_back(now);
    if (static_cast<int>(times.size()) >= kWrongTokensAllowed) {
        waits_until_[address] = now + kThrottleWait;
        times.clear();
    }
}

void TokenThrottle::Forget(Clock::time_point now) {
    for (auto it = wrong_.begin(); it != wrong_.end();) {
        std::deque<Clock::time_point>& times = it->second;
        while (!times.empty() && now - times.front() >= kWrongTokenWindow) {
            times.pop_front();
        }
        it = times.empty() ? wrong_.erase(it) : std::next(it);
    }
    std::erase_if(waits_until_, [&](const auto& wait) { return now >= wait.second; });
}

}  // namespace orbilux::remote
