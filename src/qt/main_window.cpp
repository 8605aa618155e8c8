// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/main_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>
#include <limits>

namespace orbilux {

namespace {

// Squared distance from `p` to the nearest point of `r` (0 inside).
long long DistanceSquared(const QPoint& p, const QRect& r) {
    const long long dx = p.x() < r.left()    ? r.left() - p.x()
                         : p.x() > r.right() ? p.x() - r.right()
                                             : 0;
    const long long dy = p.y() < r.top()      ? r.top() - p.y()
                         : p.y() > r.bottom() ? p.y() - r.bottom()
                                              : 0;
    return dx * dx + dy * dy;
}

int FitAxis(int start, int length, int low, int high) {
    // high is one past the last pixel; a window longer than the screen starts at its edge
    return std::max(low, std::min(start, high - length));
}

}  // namespace

QPoint FitOnScreens(const QRect& frame, const QList<QRect>& screens) {
    QRect best = screens.front();
    long long best_distance = std::numeric_limits<long long>::max();
    for (const QRect& s : screens) {
        const long long d = DistanceSquared(frame.topLeft(), s);
        if (d < best_distance) {
            best_distance = d;
            best = s;
        }
    }
    return QPoint(FitAxis(frame.x(), frame.width(), best.left(), best.left() + best.width()),
                  FitAxis(frame.y(), frame.height(), best.top(), best.top() + best.height()));
}

MainWindowWidget::MainWindowWidget()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("main-window"));
}

void MainWindowWidget::Place(QPoint outer_top_left) {
    last_reported_ = outer_top_left;
    move(outer_top_left);
}

void MainWindowWidget::PlaceOnScreen(QPoint outer_top_left) {
    Place(outer_top_left);
    fit_pending_ = true;
}

void MainWindowWidget::FitBeforeShow(QMargins frame) {
    if (!fit_pending_) {
        return;
    }
    fit_pending_ = false;
    QList<QRect> screens;
    for (QScreen* s : QGuiApplication::screens()) {
        screens << s->availableGeometry();
    }
    if (screens.isEmpty()) {
        return;
    }
    const QPoint fitted = FitOnScreens(QRect(pos(), size().grownBy(frame)), screens);
    if (fitted != pos()) {
        Place(fitted);
    }
}

void MainWindowWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Hidden, a window is found again only through the tray icon: without a notification area
    // it stays minimised with the window manager, listed and restorable like any window.
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        // Queued: the handler hides this window, which is better not done inside its own
        // state change.
        QMetaObject::invokeMethod(
            this, [this] { events_->OnMinimize(); }, Qt::QueuedConnection);
    }
}

void MainWindowWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    const QPoint outer = pos();  // a top-level's pos() is its frame's top-left corner
    if (places_itself_ && outer != last_reported_ && isVisible()) {
        last_reported_ = outer;
        events_->OnMove(outer.x(), outer.y());
    }
}

void MainWindowWidget::closeEvent(QCloseEvent* event) {
    event->ignore();
    events_->OnCloseRequest();
}

}  // namespace orbilux
