// SPDX-License-Identifier: GPL-3.0-or-later
// A request's head as it arrives on a connection, read by Boost.Beast's HTTP parser (fed the
// bytes a Qt socket received; Beast does no input or output here). The server's thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orbilux::remote {

struct RequestHead {
    std::string method;      // "GET"
    std::string target;      // "/?t=..."
    std::string host;        // the Host header
    std::string origin;      // the Origin header; empty without one
    std::string cookie;      // the Cookie header
    bool websocket = false;  // an upgrade to the WebSocket protocol
};

class RequestHeadReader {
  public:
    enum class State { kMore, kDone, kMalformed, kTooLarge };

    RequestHeadReader();
    ~RequestHeadReader();
    RequestHeadReader(const RequestHeadReader&) = delete;
    RequestHeadReader& operator=(const RequestHeadReader&) = delete;

    // The next bytes received; kDone once the head is whole (what follows it is not read).
    // Past kMaxRequestHeadBytes: kTooLarge.
    [[nodiscard]] State Feed(std::string_view bytes);
    const RequestHead& Head() const { return head_; }

  private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
    std::string pending_;  // received, not taken by the parser yet
    State state_ = State::kMore;
    RequestHead head_;
};

// The value of `name` among a Cookie header's pairs; empty when it has none.
std::string CookieValue(std::string_view cookie_header, std::string_view name);
// The value of `name` in a target's query ("/?t=abc" gives "abc" for "t"); empty without one.
std::string QueryValue(std::string_view target, std::string_view name);
// The target without its query.
std::string_view TargetPath(std::string_view target);

}  // namespace orbilux::remote
