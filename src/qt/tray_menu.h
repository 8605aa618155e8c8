// The tray icon, its presses, and the program's menu (opened by the program on a right press,
// not the tray's context menu) with the help and sound-input submenus and the "Network lights"
// item, whose dialog this object opens itself.
//
// Threads: lives on the user-interface thread and every method is called there.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "model/menu_texts.h"
#include "model/network_lights_control.h"
#include "model/ui_events.h"
#include "seams/sound_input_choice.h"

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace orbilux {

class SoundMenu;

// How long a note from the tray icon stays, in milliseconds (a desktop's notification server
// may keep it for a time of its own).
inline constexpr int kTrayNoteMs = 15000;

class TrayMenu final : public QObject {
    Q_OBJECT
  public:
    // The icon is not shown yet; the menu and the network dialog are children of `window`.
    TrayMenu(const QIcon& icon, QWidget* window, QObject* parent);
    // Where the presses and the menu's items go; set once before the event loop runs.
    void SetEvents(UiEvents& events) { events_ = &events; }

    void SetNetworkLights(NetworkLightsControl* control,
                          std::function<std::string(std::string_view key)> texts);
    QWidget* NetworkDialogWidget() const;  // nullptr when not open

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

    QSystemTrayIcon* Icon() const { return tray_; }
    QMenu* Menu() const { return menu_; }

  private:
    UiEvents* events_ = nullptr;
    QWidget* window_;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* menu_ = nullptr;
    QMenu* help_menu_ = nullptr;
    QMenu* sound_submenu_ = nullptr;
    SoundMenu* sound_menu_ = nullptr;
    std::map<int, QAction*> menu_items_;  // item id -> action
    NetworkLightsControl* network_lights_ = nullptr;
    std::function<std::string(std::string_view)> network_texts_;
    QPointer<QWidget> network_dialog_;
    bool tray_seen_ = false;  // the notification area was there at the last look
};

}  // namespace orbilux
