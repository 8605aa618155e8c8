// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace orbilux {

// Qt's XEmbed tray icon asks for 22x22 and keeps that width however tall the tray makes its slot,
// so in a 48 px panel it is drawn at 22 px. This keeps the icon's window square at the size the
// tray gives it: the side the tray set differently from what was asked becomes both sides.
class TrayIconSize final : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // Looks for Qt's icon window (made when the icon is shown, again when a tray comes back) and
    // follows it from then on. Cheap; called at every look at the tray.
    void Attach();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> icon_window_;
};

}  // namespace orbilux
