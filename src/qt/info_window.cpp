// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/info_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>

#include "model/control_ids.h"
#include "model/info_window_layout.h"
#include "qt/pictures.h"

namespace orbilux {

namespace {

QRect ToQRect(const Rect& r) {
    return QRect(r.x, r.y, r.w, r.h);
}

}  // namespace

int InfoWindow::OkButtonId(int window_id) {
    switch (window_id) {
        case ids::kAuthorsWindow:
            return ids::kAuthorsOk;
        case ids::kHelpWindow:
            return ids::kHelpOk;
        case ids::kHistoryWindow:
            return ids::kHistoryOk;
        default:
            return ids::kWiringOk;
    }
}

int InfoWindow::TextViewId(int window_id) {
    switch (window_id) {
        case ids::kAuthorsWindow:
            return ids::kAuthorsText;
        case ids::kHelpWindow:
            return ids::kHelpText;
        case ids::kHistoryWindow:
            return ids::kHistoryText;
        default:
            return 0;
    }
}

InfoWindow::InfoWindow(int window_id, const QString& title, const QString& html, UiEvents& events)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      window_id_(window_id),
      events_(events) {
    setObjectName(QStringLiteral("info-window-%1").arg(window_id));
    setWindowTitle(title);
    const bool wiring = window_id == ids::kWiringWindow;
    const InfoWindowLayout& layout = InfoLayout(window_id);
    setFixedSize(layout.width, layout.height);

    // Each window decodes its own picture.
    const QImage image = wiring ? WiringPicture() : LogoPicture();
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("info-picture"));
    picture->setPixmap(QPixmap::fromImage(image));
    picture->setGeometry(ToQRect(layout.picture));

    if (!wiring) {
        auto* view = new QTextBrowser(this);
        view->setObjectName(QStringLiteral("control-%1").arg(TextViewId(window_id)));
        view->setGeometry(ToQRect(layout.text));
        view->setReadOnly(true);
        view->setOpenLinks(false);
        view->setLineWrapMode(QTextEdit::WidgetWidth);
        view->setHtml(html);
    }

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    const int ok_id = OkButtonId(window_id);
    ok->setObjectName(QStringLiteral("control-%1").arg(ok_id));
    ok->setGeometry(ToQRect(layout.ok));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this,
            [this, ok_id] { events_.OnControlEvent(ok_id, ControlEvent::Clicked); });
    // As in any dialog, and whichever part of the window has the focus.
    for (const int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, ok, &QPushButton::click);
    }
}

void InfoWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A window manager that still offers a minimise button (some ignore the request not to)
    // would hide the window where nothing brings it back: it stays where it is instead.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        QMetaObject::invokeMethod(
            this, [this] { showNormal(); }, Qt::QueuedConnection);
    }
}

void InfoWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    events_.OnControlEvent(OkButtonId(window_id_), ControlEvent::Clicked);
}

}  // namespace orbilux
