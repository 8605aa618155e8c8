// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/qt_ui.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "model/control_ids.h"
#include "qt/toolkit_translations.h"
#include "qt/tray_menu.h"

namespace orbilux {

QtUi::QtUi(ControlBoard& board, IndicatorCanvas& canvas, UiEvents& events, FileSystem& files,
           std::function<MenuTexts()> menu_texts)
    : QtUi(board, canvas, files) {
    Connect(events, std::move(menu_texts));
}

void QtUi::Connect(UiEvents& events, std::function<MenuTexts()> menu_texts) {
    events_ = &events;
    windows_.SetEvents(events);
    tray_->SetEvents(events);
    menu_texts_ = std::move(menu_texts);
    RebuildMenu();
}

QtUi::QtUi(ControlBoard& board, IndicatorCanvas& canvas, FileSystem& files)
    : board_(board), windows_(files) {
    mirror_ = new BoardMirror(
        board, canvas, windows_.Main(),
        [this](int id, ControlEvent type, int closing_list) { Report(id, type, closing_list); },
        this);
    tray_ = new TrayMenu(windows_.Icon(), windows_.Main(), this);
    translations_ = new ToolkitTranslations(this);
    RebuildMenu();

    usb_timer_ = new QTimer(this);
    usb_timer_->setInterval(ids::kUsbPollPeriodMs);
    connect(usb_timer_, &QTimer::timeout, this, [this] {
        events_->OnTimer(ids::kUsbPollTimer);
        // A hidden window would be lost with its icon: show it, as at a start without a tray.
        if (tray_->LostSinceLastLook() && !windows_.MainVisible()) {
            ShowMain();
        }
    });

    mirror_->Listen();
}

QtUi::~QtUi() {
    mirror_->StopListening();
}

void QtUi::Report(int id, ControlEvent type, int closing_list) {
    boxes_.Report(*events_, id, type, closing_list);
}

void QtUi::SetNetworkLights(NetworkSetupControl* control,
                            std::function<std::string(std::string_view key)> texts) {
    tray_->SetNetworkLights(control, std::move(texts));
}

void QtUi::SetLightsInStep(LightsInStepControl* control,
                           std::function<std::string(std::string_view key)> texts,
                           std::function<std::string()> tooltip_line) {
    tray_->SetLightsInStep(control, std::move(texts), std::move(tooltip_line));
}

void QtUi::SetRemote(std::function<void()> open, const std::string& text) {
    tray_->SetRemote(std::move(open), text);
}

QWidget* QtUi::NetworkDialogWidget() const {
    return tray_->NetworkDialogWidget();
}

bool QtUi::NetworkEditsUnsaved() const {
    return tray_->NetworkEditsUnsaved();
}

void QtUi::ShowTrayIcon() {
    tray_->ShowIcon();
}

std::string QtUi::TrayWatcherNote() const {
    return tray_->WatcherNote();
}

bool QtUi::TrayAvailable() const {
    return TrayMenu::Available();
}

void QtUi::ShowAtStart(const std::string& first_start_note) {
    if (!TrayAvailable()) {
        ShowMain();
        return;
    }
    mirror_->HoldWhileHidden();
    if (!first_start_note.empty()) {
        tray_->ShowNote(first_start_note);
    }
}

void QtUi::StartUsbPollTimer() {
    usb_timer_->start();
}

void QtUi::StopUsbPollTimer() {
    usb_timer_->stop();
}

void QtUi::SetSoundInput(SoundInputChoice* input,
                         std::function<void(const std::string&)> on_choose) {
    tray_->SetSoundInput(input, std::move(on_choose));
}

QMenu* QtUi::SoundInputMenu() const {
    return tray_->SoundInputMenu();
}

void QtUi::ApplyBoardChanges() {
    mirror_->ApplyBoardChanges();
}

void QtUi::RefreshIndicators() {
    mirror_->RefreshIndicators();
}

QWidget* QtUi::MainWindow() const {
    return windows_.Main();
}

QSystemTrayIcon* QtUi::TrayIcon() const {
    return tray_->Icon();
}

QMenu* QtUi::Menu() const {
    return tray_->Menu();
}

QWidget* QtUi::InfoWindowWidget(int window_id) const {
    return windows_.InfoWindowWidget(window_id);
}

void QtUi::ShowMain() {
    windows_.ShowMain();
    mirror_->StartIndicators();
}

void QtUi::HideMain() {
    mirror_->StopIndicators();
    windows_.HideMain();
}

bool QtUi::MainVisible() const {
    return windows_.MainVisible();
}

void QtUi::SetMainClientWidth(int width) {
    windows_.SetMainClientWidth(width);
}

int QtUi::MainClientWidth() const {
    return windows_.MainClientWidth();
}

Point QtUi::MainPosition() const {
    return windows_.MainPosition();
}

bool QtUi::KnowsMainPosition() const {
    return windows_.PlacesWindows();
}

void QtUi::PlaceMain(std::optional<Point> outer_top_left) {
    windows_.PlaceMain(outer_top_left);
}

void QtUi::OpenInfoWindow(int window_id, const std::string& title, const std::string& rtf_file) {
    windows_.OpenInfoWindow(window_id, title, rtf_file);
}

void QtUi::CloseInfoWindow(int window_id) {
    windows_.CloseInfoWindow(window_id);
}

void QtUi::PopupMenu() {
    tray_->Popup();
}

void QtUi::RebuildMenu() {
    translations_->Use(board_.Text(ids::kLanguageList));
    tray_->SetTexts(menu_texts_ ? menu_texts_() : MenuTexts{});
}

std::optional<unsigned> QtUi::PickColor(unsigned start) {
    return boxes_.PickColor(start);
}

std::optional<std::string> QtUi::OpenFile(const std::string& title, const std::string& filter) {
    return boxes_.OpenFile(title, filter);
}

void QtUi::CloseBoxesForExit() {
    boxes_.CloseForExit();
}

void QtUi::ShowError(const std::string& title, const std::string& text) {
    boxes_.ShowError(title, text);
}

QString QtUi::QtFileFilter(const std::string& filter) {
    return orbilux::QtFileFilter(filter);
}

QString QtUi::QtLocaleName(const std::string& language) {
    return orbilux::QtLocaleName(language);
}

}  // namespace orbilux
