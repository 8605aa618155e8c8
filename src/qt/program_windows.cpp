// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/program_windows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "qt/info_window.h"
#include "qt/main_window.h"
#include "qt/pictures.h"
#include "qt/qt_text.h"
#include "qt/window_hints.h"
#include "text/builtin_texts.h"
#include "text/rtf_reader.h"

namespace orbilux {

ProgramWindows::ProgramWindows(FileSystem& files)
    : files_(files), places_windows_(QGuiApplication::platformName() != QLatin1String("wayland")) {
    // The main window is hidden most of the time: closing a message box or an information
    // window must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    main_ = new MainWindowWidget();
    main_->SetPlacesItself(places_windows_);
    main_->setWindowTitle(FromCp1251(texts::kWindowTitle));
    main_->setFixedSize(kNarrowWidth, kClientHeight);
    QFont font = main_->font();
    font.setPointSize(kMainFontPoints);
    main_->setFont(font);
    // The theme's icon where it is installed: a StatusNotifierItem host then draws it by name,
    // sharp at any size. Else every size the program holds, so that a tray of any size, at any
    // scale, draws one near its own and not a 32 px one blown up.
    QIcon sizes;
    for (const QImage& image : ProgramIconSizes()) {
        sizes.addPixmap(QPixmap::fromImage(image));
    }
    icon_ = QIcon::hasThemeIcon(QStringLiteral("orbilux"))
                ? QIcon::fromTheme(QStringLiteral("orbilux"))
                : sizes;
    main_->setWindowIcon(icon_);
}

ProgramWindows::~ProgramWindows() {
    for (auto& w : info_windows_) {
        delete w.data();
    }
    delete main_;
}

void ProgramWindows::SetEvents(UiEvents& events) {
    events_ = &events;
    main_->SetEvents(events);
}

QWidget* ProgramWindows::Main() const {
    return main_;
}

void ProgramWindows::PlaceMain(std::optional<Point> outer_top_left) {
    if (!places_windows_) {
        return;  // the compositor places it
    }
    if (outer_top_left) {
        main_->PlaceOnScreen(QPoint(outer_top_left->x, outer_top_left->y));
        return;
    }
    // No stored position: centred, not at the corner some window managers pick.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        main_->PlaceOnScreen(area.center() - QPoint(main_->width() / 2, main_->height() / 2));
    }
}

QWidget* ProgramWindows::InfoWindowWidget(int window_id) const {
    if (window_id < 1 || window_id > 4) {
        return nullptr;
    }
    return info_windows_[static_cast<size_t>(window_id)].data();
}

void ProgramWindows::ShowMain() {
    const bool was_visible = main_->isVisible();
    if (main_->FitPending()) {
        main_->FitBeforeShow(FrameExtents(FrameButtons::TitleMinimiseClose));
    }
    main_->show();
    if (!was_visible) {
        AskForFrame(main_, FrameButtons::TitleMinimiseClose);
    }
    if (main_->isMinimized()) {
        main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
    }
    main_->raise();
    main_->activateWindow();
}

void ProgramWindows::HideMain() {
    main_->hide();
}

bool ProgramWindows::MainVisible() const {
    return main_->isVisible();
}

void ProgramWindows::SetMainClientWidth(int width) {
    const QPoint outer = main_->pos();
    main_->setFixedSize(width, kClientHeight);
    main_->Place(outer);
}

int ProgramWindows::MainClientWidth() const {
    return main_->width();
}

Point ProgramWindows::MainPosition() const {
    const QPoint p = main_->pos();
    return Point{p.x(), p.y()};
}

void ProgramWindows::OpenInfoWindow(int window_id, const std::string& title,
                                    const std::string& rtf_file) {
    if (window_id < 1 || window_id > 4) {
        return;
    }
    CloseInfoWindow(window_id);
    QString html;
    if (window_id != ids::kWiringWindow) {
        // A text that cannot be read shows an empty view, as an empty file does.
        const FileRead rtf = rtf_file.empty() ? FileRead{} : files_.Read(rtf_file, kMaxFileBytes);
        html = QString::fromStdString(RtfToHtml(rtf.Ok() ? rtf.bytes : std::string()));
    }
    auto* window = new InfoWindow(window_id, FromCp1251(title), html, *events_);
    info_windows_[static_cast<size_t>(window_id)] = window;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    AskForFrame(window, FrameButtons::TitleClose);
    window->raise();
}

void ProgramWindows::CloseInfoWindow(int window_id) {
    if (window_id < 1 || window_id > 4) {
        return;
    }
    QPointer<InfoWindow>& slot = info_windows_[static_cast<size_t>(window_id)];
    if (slot) {
        // Later: this is often called from the window's own OK button.
        slot->hide();
        slot->deleteLater();
    }
    slot = nullptr;
}

}  // namespace orbilux
