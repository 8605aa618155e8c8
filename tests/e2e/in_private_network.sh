#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the given command in a network namespace of its own: loopback, and a veth pair whose
# peer end (192.0.2.2, a documentation range that exists only in here) carries olad and the
# test's listeners; both have their subnet's broadcast address, 192.0.2.255. Nothing sent inside
# can leave it.
set -eu
if [ "${ORBILUX_IN_PRIVATE_NETWORK:-}" != 1 ]; then
  ORBILUX_IN_PRIVATE_NETWORK=1 exec unshare -n "$0" "$@"
fi
ip link set lo up
ip link add orbx0 type veth peer name orbx1
ip addr add 192.0.2.1/24 brd + dev orbx0
ip addr add 192.0.2.2/24 brd + dev orbx1
ip link set orbx0 up
ip link set orbx1 up
ip route add 224.0.0.0/4 dev orbx1
exec "$@"
