// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting in a Qt test while the event loop runs: for a condition, or until what is queued is done.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <functional>

namespace orbilux::test {

// Runs the event loop until `done` (true) or `ms` milliseconds have passed (false).
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// Delivers what is queued, deferred deletes included, a few rounds over.
inline void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

}  // namespace orbilux::test
