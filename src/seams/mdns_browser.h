// SPDX-License-Identifier: GPL-3.0-or-later
// Services that announce themselves over mDNS (DNS-SD), through the desktop's own mDNS service.
// Browse blocks for at most its wait, so it runs on a thread of its own.
//
// Threads: any; one Browse at a time per browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace orbilux {

struct MdnsService {
    std::string name;     // the instance name, as announced (any bytes)
    std::string host;     // "wled-kitchen.local"
    std::string address;  // IPv4 address
    uint16_t port = 0;
    bool operator==(const MdnsService&) const = default;
};

struct MdnsBrowseResult {
    bool browsed = false;  // false: no mDNS service to ask (`why` says so)
    std::string why;       // for the user, in English: "Daemon not running"
    std::vector<MdnsService> services;
};

class MdnsBrowser {
  public:
    virtual ~MdnsBrowser() = default;
    // Every IPv4 service of `type` ("_wled._tcp") resolved within `wait`.
    [[nodiscard]] virtual MdnsBrowseResult Browse(const std::string& type,
                                                  std::chrono::milliseconds wait) = 0;
};

}  // namespace orbilux
