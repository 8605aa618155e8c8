// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/interface_choice.h"

#include <QComboBox>
#include <QHostAddress>
#include <QNetworkInterface>

namespace orbilux {

QStringList MulticastInterfaces() {
    QStringList names;
    QStringList addresses;
    QStringList loopback;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp)) {
            continue;
        }
        const bool is_loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        if (!is_loopback && !flags.testFlag(QNetworkInterface::CanMulticast)) {
            continue;
        }
        (is_loopback ? loopback : names) << i.name();
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !is_loopback) {
                addresses << e.ip().toString();
            }
        }
    }
    return names + addresses + loopback;
}

QWidget* InterfaceChoice::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                       const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("network-interface"));
    box->setEditable(true);
    box->addItem(QString());  // the system's choice
    box->addItems(MulticastInterfaces());
    return box;
}

void InterfaceChoice::setEditorData(QWidget* editor, const QModelIndex& index) const {
    static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
}

void InterfaceChoice::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText().trimmed(), Qt::EditRole);
}

}  // namespace orbilux
