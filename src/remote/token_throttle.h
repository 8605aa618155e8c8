// SPDX-License-Identifier: GPL-3.0-or-later
// Who guessed wrong too often: each address's wrong tokens in the last minute, and the addresses
// made to wait. Pure; the server's thread only.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <string>

namespace orbilux::remote {

class TokenThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    // True while `address` waits: it is answered 429 whatever it sends.
    [[nodiscard]] bool Waiting(const std::string& address, Clock::time_point now);
    // One wrong token from `address`; the kWrongTokensAllowed-th within kWrongTokenWindow starts
    // its wait.
    void Wrong(const std::string& address, Clock::time_point now);

  private:
    void Forget(Clock::time_point now);  // drops what is older than the window and the wait

    std::map<std::string, std::deque<Clock::time_point>> wrong_;
    std::map<std::string, Clock::time_point> waits_until_;
};

}  // namespace orbilux::remote
