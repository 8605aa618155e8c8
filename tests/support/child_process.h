// SPDX-License-Identifier: GPL-3.0-or-later
// The helper programs of the tests (sound servers, Xvfb, olad, short commands), started the one
// way: fork, then exec with standard input from /dev/null, standard output and error into a log
// file (or /dev/null), and a death signal, so that no child outlives a test that crashed.
//
// Threads: a child gets SIGTERM when the thread that spawned it ends, so spawn long-lived servers
// from the test's own thread (the fixtures do).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace orbilux::test {

struct ChildSpec {
    std::vector<std::string> argv{};  // from argv[0], the name the program sees
    std::string program{};            // a path, or a name looked up in PATH; empty: argv[0]
    std::vector<std::string> env{};   // "NAME=value" each; empty: the test's own environment
    std::string log{};                // standard output and error; empty: /dev/null
    bool truncate_log = false;        // false: appended to
    int keep_fd = -1;                 // a descriptor left open across exec (Xvfb's -displayfd)
};

// The child's process id; -1 when it could not be started (a program that cannot be run ends
// the child at once with status 127).
pid_t SpawnChild(const ChildSpec& spec);

// Sends `signal`, waits up to `grace` for the child to end, then kills it; always reaps it and
// sets `pid` to -1. Does nothing for a pid of -1.
void EndChild(pid_t& pid, int signal,
              std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

// True when the child has ended (reaped, and `pid` set to -1) without waiting.
bool ChildEnded(pid_t& pid);

}  // namespace orbilux::test
