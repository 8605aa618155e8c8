// SPDX-License-Identifier: GPL-3.0-or-later
// The network seam in memory: every datagram each opened socket sends, and the failures a real
// network can give (a name that does not resolve, a full socket buffer, no route) on demand.
// Used where a real socket cannot show the case: on loopback a full receiver drops silently; a
// resolver that never answers (an Open of a held host blocks until Release).
//
// Threads: any; `mutex_` guards everything, `released_` wakes the held Opens. The destructor
// releases them and waits until every Open has returned, since a caller may have left one.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "seams/network.h"

namespace orbilux {

class RecordingNetwork final : public Network {
  public:
    struct Datagram {
        std::string host;
        uint16_t port = 0;
        bool multicast = false;
        std::vector<uint8_t> bytes;
        std::string leaves_by;  // as SetLeavesBy said for its destination
        int ttl = 1;            // multicast's hops
    };

    OpenResult Open(const Destination& to) override;

    ~RecordingNetwork() override;

    void SetUnknownHost(const std::string& host);
    // Sockets to `host` opened with `interface_name` (empty: none chosen) leave by `leaves_by`
    // (DatagramSocket::LeavesBy); by default they do not say.
    void SetLeavesBy(const std::string& host, const std::string& interface_name,
                     const std::string& leaves_by);
    // Open of `host` blocks until Release, then says the host was not found.
    void Hold(const std::string& host);
    void Release();
    // Opens of held hosts that are blocked now.
    int Held() const;
    // The next `count` sends of any socket give `result` instead of going out.
    void FailNext(int count, SendResult result);
    std::vector<Datagram> Sent() const;
    void Clear();
    int Opens() const;

  private:
    class Socket;
    SendResult Record(const Destination& to, const std::string& leaves_by,
                      std::span<const uint8_t> datagram);

    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> unknown_;
    std::map<std::pair<std::string, std::string>, std::string> leaves_by_;
    std::set<std::string> held_;
    bool release_ = false;
    int in_open_ = 0;
    int blocked_ = 0;
    std::vector<Datagram> sent_;
    int fail_count_ = 0;
    SendResult fail_result_ = SendResult::Sent;
    int opens_ = 0;
};

}  // namespace orbilux
