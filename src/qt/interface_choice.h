// SPDX-License-Identifier: GPL-3.0-or-later
// The Network lights dialog's Interface column: an editable list of this machine's interfaces
// that can send multicast (each by name, then its IPv4 addresses), and an empty line for the
// system's choice. Anything typed is kept as typed.
//
// Threads: the user-interface thread.
#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

namespace orbilux {

// Names, then addresses, of the interfaces that are up and multicast-capable; loopback last.
QStringList MulticastInterfaces();

class InterfaceChoice final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

}  // namespace orbilux
