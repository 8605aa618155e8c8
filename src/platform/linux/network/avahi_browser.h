// SPDX-License-Identifier: GPL-3.0-or-later
// The mDNS seam on Avahi's client library: a simple poll loop of its own for each Browse, which
// talks to avahi-daemon over D-Bus. Without the daemon, Browse says so at once.
#pragma once

#include "seams/mdns_browser.h"

namespace orbilux {

class AvahiBrowser final : public MdnsBrowser {
  public:
    MdnsBrowseResult Browse(const std::string& type, std::chrono::milliseconds wait) override;
};

}  // namespace orbilux
