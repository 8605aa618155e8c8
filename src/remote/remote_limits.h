// SPDX-License-Identifier: GPL-3.0-or-later
// The bounds the phone remote's server holds every visitor to.
#pragma once

#include <chrono>
#include <cstddef>

namespace orbilux::remote {

// A request's head (request line and headers), 1..8192 bytes; larger: 431 and the connection
// closed. A request carries no body (the page only reads).
inline constexpr std::size_t kMaxRequestHeadBytes = 8192;
// Connections whose request has not come whole yet, 0..32; more are closed at once.
inline constexpr int kMaxOpenRequests = 32;
// A request's head must come whole within 10 s of the connection.
inline constexpr std::chrono::milliseconds kRequestTimeout{10'000};

// Pages connected at once over the WebSocket, 0..8; a ninth upgrade: 503.
inline constexpr int kMaxPages = 8;
// A message from a page: 1..256 bytes (a word and a number); larger closes that page's socket.
inline constexpr std::size_t kMaxMessageBytes = 256;
// Messages from one page: at most 20 in any second; the 21st closes its socket.
inline constexpr int kMaxMessagesPerSecond = 20;

// Wrong tokens from one address: the 10th within 60 s makes that address wait 60 s, while every
// request from it gets 429.
inline constexpr int kWrongTokensAllowed = 10;
inline constexpr std::chrono::seconds kWrongTokenWindow{60};
inline constexpr std::chrono::seconds kThrottleWait{60};

// The state goes to the pages at most 20 times a second (the cycle's own rate): 50 ms apart.
inline constexpr std::chrono::milliseconds kStateInterval{50};

// The port when setting.dat names none: 1..65535.
inline constexpr int kDefaultPort = 8431;

}  // namespace orbilux::remote
