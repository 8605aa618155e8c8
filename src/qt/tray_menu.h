// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon, its presses, and the program's menu with the help and sound-input submenus and
// the "Network lights" item, whose dialog this object opens itself. In an XEmbed tray the
// program opens the menu on a right press itself. A StatusNotifierItem tray (a watcher with a
// host on the session bus, as Qt decides) gets the menu as the icon's context menu instead, which
// Qt then exports over D-Bus (com.canonical.dbusmenu), so the desktop shows it where it puts menus,
// with every change to its items as it happens.
//
// Threads: lives on the user-interface thread and every method is called there.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "model/lights_in_step_control.h"
#include "model/menu_texts.h"
#include "model/network_setup_control.h"
#include "model/ui_events.h"
#include "seams/sound_input_choice.h"

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace orbilux {

class NetworkDialog;
class SoundMenu;
class TrayIconSize;

// How long a note from the tray icon stays, in milliseconds (a desktop's notification server
// may keep it for a time of its own).
inline constexpr int kTrayNoteMs = 15000;
// The first note waits for the XEmbed tray to place the icon: looked at every 150 ms, for at most
// 3000 ms.
inline constexpr int kTrayPlaceLookMs = 150;
inline constexpr int kTrayPlaceWaitMs = 3000;

// How the desktop shows the icon: decided once, when the icon is made, as Qt decides it.
enum class TrayKind { XEmbed, StatusNotifierItem };

class TrayMenu final : public QObject {
    Q_OBJECT
  public:
    // The icon is not shown yet; the menu and the network dialog are children of `window`.
    TrayMenu(const QIcon& icon, QWidget* window, QObject* parent);
    // Where the presses and the menu's items go; set once before the event loop runs.
    void SetEvents(UiEvents& events) { events_ = &events; }

    void SetNetworkLights(NetworkSetupControl* control,
                          std::function<std::string(std::string_view key)> texts);
    QWidget* NetworkDialogWidget() const;  // nullptr when not open
    // The "Sound and lights in step" item opens its dialog on `control`; `tooltip_line` gives
    // the tray tooltip's line about the hold-back (CP1251, empty for none).
    void SetLightsInStep(LightsInStepControl* control,
                         std::function<std::string(std::string_view key)> texts,
                         std::function<std::string()> tooltip_line);
    QWidget* LightsInStepWidget() const;  // nullptr when not open
    bool NetworkEditsUnsaved() const;     // the open network dialog holds changes not saved
    // The "Remote on phone" item: shown once set, `open` called when chosen; `text` in CP1251.
    void SetRemote(std::function<void()> open, const std::string& text);

    void ShowIcon();
    // A note beside the icon (title "Orbilux"); `text` in CP1251.
    void ShowNote(const std::string& text);
    // False on a desktop without a notification area.
    [[nodiscard]] static bool Available();
    // True when the notification area was there at the last look and is gone now.
    [[nodiscard]] bool LostSinceLastLook();

    void SetSoundInput(SoundInputChoice* input, std::function<void(const std::string&)> on_choose);
    QMenu* SoundInputMenu() const { return sound_submenu_; }

    void SetTexts(const MenuTexts& texts);
    void Popup();

    TrayKind Kind() const { return kind_; }
    // Empty, or the line to log about a watcher's answer that was no answer.
    const std::string& WatcherNote() const { return watcher_note_; }
    QSystemTrayIcon* Icon() const { return tray_; }
    QMenu* Menu() const { return menu_; }

  private:
    // Qt's own choice: a D-Bus icon on a Wayland platform, and on X when a StatusNotifierWatcher
    // on the session bus says that a host is registered; otherwise the XEmbed icon. An answer
    // that is no boolean counts as no host, and `note` then says what came.
    static TrayKind KindQtChooses(std::string& note);
    // The tooltip's lines after the sound input's: the network outputs', the hold-back's.
    QString ExtraLines() const;

    UiEvents* events_ = nullptr;
    QWidget* window_;
    std::string watcher_note_;  // before kind_, which fills it
    TrayKind kind_ = TrayKind::XEmbed;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* menu_ = nullptr;
    QMenu* help_menu_ = nullptr;
    QMenu* sound_submenu_ = nullptr;
    SoundMenu* sound_menu_ = nullptr;
    TrayIconSize* icon_size_ = nullptr;   // XEmbed only
    std::map<int, QAction*> menu_items_;  // item id -> action
    NetworkSetupControl* network_lights_ = nullptr;
    std::function<std::string(std::string_view)> network_texts_;
    QPointer<NetworkDialog> network_dialog_;
    LightsInStepControl* lights_in_step_ = nullptr;
    std::function<std::string(std::string_view)> lights_texts_;
    std::function<std::string()> hold_back_line_;
    QPointer<QWidget> lights_dialog_;
    std::function<void()> open_remote_;
    bool tray_seen_ = false;  // the notification area was there at the last look
};

}  // namespace orbilux
