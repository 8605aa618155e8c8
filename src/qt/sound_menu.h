// SPDX-License-Identifier: GPL-3.0-or-later
// The tray menu's sound-input submenu ("Default", then every source of the server by its
// description, the chosen one checked) and the tray tooltip that names the source and says
// whether sound is coming in (and any line the owner adds below).
//
// Threads: lives on the user-interface thread. The input's change listener (its own thread)
// only queues a refresh to this object; the owner stops the input before destroying it.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "model/menu_texts.h"
#include "seams/sound_input_choice.h"

class QActionGroup;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace orbilux {

// How often the tooltip looks at the input, in milliseconds.
inline constexpr int kTooltipRefreshMs = 500;
// While the submenu is open its items are left as they are: a tray host draws an open menu at the
// size it had (waybar's popup does not grow) or closes it at a layout change (GNOME's
// AppIndicator). What changed is applied when it closes, or after this many milliseconds should
// the host never say so.
inline constexpr int kOpenMenuHoldMs = 30000;

class SoundMenu final : public QObject {
    Q_OBJECT
  public:
    // `menu` is the submenu to fill (its title is set here); `tray` gets the tooltip.
    SoundMenu(QMenu* menu, QSystemTrayIcon* tray, QObject* parent);

    // Connects the input; `on_choose` runs on the user-interface thread for each choice.
    void Attach(SoundInputChoice* input, std::function<void(const std::string&)> on_choose);
    void SetTexts(const MenuTexts& texts);
    // Brings the items in line with the input's current list, in place; the tooltip too.
    void Refresh();
    void RefreshTooltip();
    bool Attached() const { return input_ != nullptr; }
    // A line under the sound state, asked for at each look; an empty one is left out.
    void SetExtraLine(std::function<QString()> line);

  private:
    void Closed();

    QMenu* menu_;
    QSystemTrayIcon* tray_;
    QTimer* timer_;
    QTimer* hold_;          // ends an open state whose close never came
    bool open_ = false;     // between the menu's show and hide
    bool pending_ = false;  // a refresh waits for the close
    QActionGroup* group_;   // the items of the current list, one checked at a time
    SoundInputChoice* input_ = nullptr;
    std::function<void(const std::string&)> on_choose_;
    std::function<QString()> extra_line_;
    MenuTexts texts_;
    QString tooltip_;  // last set, so that an unchanged one is not set again
};

}  // namespace orbilux
