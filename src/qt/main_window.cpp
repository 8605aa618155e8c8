#include "qt/main_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMoveEvent>

namespace orbilux {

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

void MainWindowWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Queued: the handler hides this window, which is better not done inside its own
        // state change.
        QMetaObject::invokeMethod(
            this, [this] { events_->OnMinimize(); }, Qt::QueuedConnection);
    }
}

void MainWindowWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    const QPoint outer = pos();  // a top-level's pos() is its frame's top-left corner
    if (outer != last_reported_ && isVisible()) {
        last_reported_ = outer;
        events_->OnMove(outer.x(), outer.y());
    }
}

void MainWindowWidget::closeEvent(QCloseEvent* event) {
    event->ignore();
    events_->OnCloseRequest();
}

}  // namespace orbilux
