// The network seam in memory: every datagram each opened socket sends, and the failures a real
// network can give (a name that does not resolve, a full socket buffer, no route) on demand.
// Used where a real socket cannot show the case: on loopback a full receiver drops silently.
//
// Threads: any; `mutex_` guards everything.
#pragma once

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
    };

    OpenResult Open(const Destination& to) override;

    void SetUnknownHost(const std::string& host);
    // The next `count` sends of any socket give `result` instead of going out.
    void FailNext(int count, SendResult result);
    std::vector<Datagram> Sent() const;
    void Clear();
    int Opens() const;

  private:
    class Socket;
    SendResult Record(const std::string& host, uint16_t port, bool multicast,
                      std::span<const uint8_t> datagram);

    mutable std::mutex mutex_;
    std::set<std::string> unknown_;
    std::vector<Datagram> sent_;
    int fail_count_ = 0;
    SendResult fail_result_ = SendResult::Sent;
    int opens_ = 0;
};

}  // namespace orbilux
