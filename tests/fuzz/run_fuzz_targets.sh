#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds every fuzz target with clang (libFuzzer, address and undefined-behaviour sanitizers) in a
# build folder of its own and runs each for a few seconds on a seed corpus, so that the targets
# build and run whenever the tests do.
#   run_fuzz_targets.sh SOURCE_DIR BUILD_DIR [SECONDS]
set -euo pipefail
src=$1
build=$2
seconds=${3:-3}
targets=(pref_file_fuzz language_fuzz effects_fuzz rtf_fuzz network_file_fuzz wled_info_fuzz
  artpoll_reply_fuzz page_message_fuzz request_head_fuzz)

for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: ORBILUX_TESTS=1 scripts/setup.sh installs it" >&2
    exit 1
  fi
done
# Configured once; later runs only rebuild what changed.
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DORBILUX_FUZZ=ON -DORBILUX_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j4 --target "${targets[@]}"

# Seeds: the shipped files each reader meets, and one network.dat, one WLED info reply and one
# ArtPollReply written here.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{pref_file_fuzz,language_fuzz,effects_fuzz,rtf_fuzz,network_file_fuzz,wled_info_fuzz,artpoll_reply_fuzz,page_message_fuzz,request_head_fuzz}
cp "$src"/data/*.patt "$src"/data/setting.dat "$src"/data/LedColor.dat "$seeds/pref_file_fuzz/"
cp "$src"/data/*.lng "$seeds/language_fuzz/"
cp "$src"/data/effect.sdu "$seeds/effects_fuzz/"
cp "$src"/data/*.rtf "$seeds/rtf_fuzz/"
printf 'CID = 0123456789abcdef0123456789abcdef\r\n[Output1]\r\nProtocol = sACN\r\nUniverse = 7\r\n[Output2]\r\nProtocol = Art-Net\r\nHost = 192.0.2.4\r\nLayout = RGB\r\n[Output3]\r\nProtocol = DDP\r\nHost = lights.example\r\nPixels = 30\r\nEnabled = 0\r\n' \
  >"$seeds/network_file_fuzz/network.dat"
printf '{"ver":"0.14.4","leds":{"count":60,"rgbw":false,"seglc":[1]},"name":"Kitchen \\u00e9","udpport":21324,"wifi":{"rssi":-60}}' \
  >"$seeds/wled_info_fuzz/info.json"
# Art-Net, OpArtPollReply, 198.51.100.7:6454, net 1, sub-net 2, names, one output port at universe 3.
python3 - "$seeds/artpoll_reply_fuzz/reply.bin" <<'PY'
import sys
p = bytearray(239)
p[0:8] = b"Art-Net\0"
p[8:10] = b"\x00\x21"
p[10:16] = bytes([198, 51, 100, 7, 0x36, 0x19])
p[18], p[19] = 1, 2
p[26:35] = b"Stage-DMX"
p[44:66] = b"Stage DMX node, rack 2"
p[173], p[174], p[190] = 1, 0x80, 3
open(sys.argv[1], "wb").write(p)
PY

printf 'next mode' >"$seeds/page_message_fuzz/step"
printf 'source -1' >"$seeds/page_message_fuzz/choice"
printf 'GET /socket?t=ab HTTP/1.1\r\nHost: 127.0.0.1:8431\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nOrigin: http://127.0.0.1:8431\r\nCookie: a=1; orbilux_remote=cd\r\n\r\n' \
  >"$seeds/request_head_fuzz/upgrade"

for t in "${targets[@]}"; do
  echo "== $t: ${seconds} s"
  # A fresh corpus folder each run (libFuzzer adds what it finds to it); crashes land in $build.
  corpus=$build/corpus-run/$t
  rm -rf "$corpus"
  mkdir -p "$corpus"
  (cd "$build" && "./tests/fuzz/$t" -max_total_time="$seconds" -print_final_stats=0 \
    "$corpus" "$seeds/$t")
done
