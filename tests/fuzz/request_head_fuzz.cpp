// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a request's head, fed in two pieces: the reader ends in one state, never
// reads a head longer than its bound, and the token lookups stay within what was sent.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "remote/remote_limits.h"
#include "remote/request_head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using orbilux::remote::RequestHeadReader;
    RequestHeadReader reader;
    const std::size_t half = size / 2;
    RequestHeadReader::State state = reader.Feed(bytes.substr(0, half));
    if (state == RequestHeadReader::State::kMore) {
        state = reader.Feed(bytes.substr(half));
    }
    if (state != RequestHeadReader::State::kDone) {
        return 0;
    }
    const orbilux::remote::RequestHead& head = reader.Head();
    const std::size_t length = head.method.size() + head.target.size() + head.host.size() +
                               head.origin.size() + head.cookie.size();
    if (length > size || length > orbilux::remote::kMaxRequestHeadBytes ||
        orbilux::remote::QueryValue(head.target, "t").size() > head.target.size() ||
        orbilux::remote::CookieValue(head.cookie, "orbilux_remote").size() > head.cookie.size()) {
        std::abort();
    }
    return 0;
}
