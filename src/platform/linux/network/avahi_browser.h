// SPDX-License-Identifier: GPL-3.0-or-later
// The mDNS seam on Avahi's client library: a simple poll loop of its own for each Browse, which
// talks to avahi-daemon over D-Bus. Without the daemon, Browse says so at once; a daemon that
// does not answer holds it for at most the wait and kMdnsDaemonGrace.
//
// Threads: any. Each Browse runs on a thread of its own, detached: one that outlasts its wait
// ends by itself, on state it alone holds.
#pragma once

#include <chrono>

#include "seams/mdns_browser.h"

namespace orbilux {

// How much longer than its wait a browse may take to end (freeing what it made is a few calls
// to the daemon more).
inline constexpr std::chrono::milliseconds kMdnsDaemonGrace{500};

class AvahiBrowser final : public MdnsBrowser {
  public:
    MdnsBrowseResult Browse(const std::string& type, std::chrono::milliseconds wait) override;
};

}  // namespace orbilux
