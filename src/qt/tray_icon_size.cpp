// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/tray_icon_size.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace orbilux {

void TrayIconSize::Attach() {
    if (icon_window_ != nullptr) {
        return;
    }
    // Qt names the window of its XEmbed icon so; there is no other handle to it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("QSystemTrayIconSys")) {
            icon_window_ = w;
            w->installEventFilter(this);
            return;
        }
    }
}

bool TrayIconSize::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == icon_window_) {
        const QSize asked = icon_window_->minimumSize();
        const QSize given = icon_window_->size();
        // A horizontal tray sets the height, a vertical one the width.
        const int side = given.height() != asked.height() ? given.height()
                         : given.width() != asked.width() ? given.width()
                                                          : asked.width();
        if (side > 0 && (asked.width() != side || asked.height() != side)) {
            icon_window_->setMinimumSize(side, side);
            icon_window_->resize(side, side);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace orbilux
