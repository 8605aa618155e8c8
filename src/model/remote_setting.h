// SPDX-License-Identifier: GPL-3.0-or-later
// The phone remote as the user set it: setting.dat's Remote, RemoteLan and RemotePort.
#pragma once

namespace orbilux {

// RemotePort: a TCP port, 1..65535; 8431 when setting.dat names none.
inline constexpr int kMinRemotePort = 1;
inline constexpr int kMaxRemotePort = 65535;
inline constexpr int kDefaultRemotePort = 8431;

struct RemoteSetting {
    bool on = false;   // Remote = 1: the server runs (off in an old file)
    bool lan = false;  // RemoteLan = 1: phones on the network; 0: this computer only
    int port = kDefaultRemotePort;
    bool operator==(const RemoteSetting&) const = default;
};

}  // namespace orbilux
