// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/network/avahi_browser.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace orbilux {
namespace {

using Clock = std::chrono::steady_clock;

struct Browse {
    AvahiClient* client = nullptr;
    MdnsBrowseResult result;
    int resolving = 0;        // resolvers not yet answered
    bool all_listed = false;  // the browser has listed what the daemon knows
    std::string failure;
    Clock::time_point deadline;  // no resolver is started after it: each is a call to the daemon
};

void Resolved(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
              const char* name, const char*, const char*, const char* host_name,
              const AvahiAddress* address, uint16_t port, AvahiStringList*, AvahiLookupResultFlags,
              void* userdata) {
    auto* b = static_cast<Browse*>(userdata);
    --b->resolving;
    if (event == AVAHI_RESOLVER_FOUND && address != nullptr) {
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof text, address);
        MdnsService s{name != nullptr ? name : "", host_name != nullptr ? host_name : "", text,
                      port};
        if (std::find(b->result.services.begin(), b->result.services.end(), s) ==
            b->result.services.end()) {
            b->result.services.push_back(std::move(s));
        }
    }
    avahi_service_resolver_free(r);
}

void Listed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
            AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
            AvahiLookupResultFlags, void* userdata) {
    auto* b = static_cast<Browse*>(userdata);
    switch (event) {
        case AVAHI_BROWSER_NEW:
            if (Clock::now() < b->deadline &&
                avahi_service_resolver_new(b->client, interface, protocol, name, type, domain,
                                           AVAHI_PROTO_INET, static_cast<AvahiLookupFlags>(0),
                                           Resolved, b) != nullptr) {
                ++b->resolving;
            }
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
            b->all_listed = true;
            break;
        case AVAHI_BROWSER_FAILURE:
            b->failure = avahi_strerror(avahi_client_errno(b->client));
            break;
        default:
            break;
    }
}

void ClientState(AvahiClient* client, AvahiClientState state, void* userdata) {
    auto* b = static_cast<Browse*>(userdata);
    if (state == AVAHI_CLIENT_FAILURE) {
        b->failure = avahi_strerror(avahi_client_errno(client));
    }
}

// One browse, start to end, on state of its own: Browse may leave it running.
MdnsBrowseResult BrowseNow(const std::string& type, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    struct Browse b;
    b.deadline = deadline;
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    if (poll == nullptr) {
        b.result.why = "out of memory";
        return b.result;
    }
    int error = 0;
    b.client = avahi_client_new(avahi_simple_poll_get(poll), static_cast<AvahiClientFlags>(0),
                                ClientState, &b, &error);
    if (b.client == nullptr) {
        avahi_simple_poll_free(poll);
        b.result.why = avahi_strerror(error);
        return b.result;
    }
    AvahiServiceBrowser* browser =
        avahi_service_browser_new(b.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type.c_str(),
                                  nullptr, static_cast<AvahiLookupFlags>(0), Listed, &b);
    if (browser == nullptr) {
        b.result.why = avahi_strerror(avahi_client_errno(b.client));
    } else {
        b.result.browsed = true;
        // Until the daemon has listed what it knows and each of those has resolved, or the wait
        // is over; a service that announces itself later in the wait is taken too.
        while (b.failure.empty() && !(b.all_listed && b.resolving == 0)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 ||
                avahi_simple_poll_iterate(poll, static_cast<int>(left.count())) != 0) {
                break;
            }
        }
        if (!b.failure.empty()) {
            b.result.browsed = false;
            b.result.why = b.failure;
        }
        avahi_service_browser_free(browser);
    }
    avahi_client_free(b.client);  // frees the resolvers still open
    avahi_simple_poll_free(poll);
    return b.result;
}

}  // namespace

MdnsBrowseResult AvahiBrowser::Browse(const std::string& type, std::chrono::milliseconds wait) {
    // The client library's calls to the daemon block, each up to D-Bus's own timeout (25 s): a
    // daemon that is busy or stuck must not hold Find past its bound. The browse runs on a thread
    // of its own, left to end by itself if it outlasts the wait. (A mutex and a condition, not a
    // promise: that would link the dynamic loader for its thread-local state.)
    struct Handover {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<MdnsBrowseResult> result;  // guarded by mutex
    };
    auto handover = std::make_shared<Handover>();
    try {
        std::thread([handover, type, wait] {
            MdnsBrowseResult result = BrowseNow(type, wait);
            std::lock_guard lock(handover->mutex);
            handover->result = std::move(result);
            handover->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {false, "no thread to browse with", {}};
    }
    std::unique_lock lock(handover->mutex);
    if (!handover->done.wait_for(lock, wait + kMdnsDaemonGrace,
                                 [&] { return handover->result.has_value(); })) {
        return {false, "the mDNS daemon did not answer in time", {}};
    }
    return std::move(*handover->result);
}

}  // namespace orbilux
