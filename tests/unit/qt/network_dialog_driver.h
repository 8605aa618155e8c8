// SPDX-License-Identifier: GPL-3.0-or-later
// How the tests use the network lights dialog as a person would: pick an output in the list,
// type into or choose in its fields, read its status line and mark.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "qt/network_dialog.h"

namespace orbilux::test {

// The row's status line: the item's second line.
inline QString StatusOf(const NetworkDialog& d, int row) {
    return d.List()->item(row)->data(kRowTextRole).toString().section(QLatin1Char('\n'), 1);
}

// The row's first line: "N. name · protocol".
inline QString TitleOf(const NetworkDialog& d, int row) {
    return d.List()->item(row)->data(kRowTextRole).toString().section(QLatin1Char('\n'), 0, 0);
}

inline RowMark MarkOf(const NetworkDialog& d, int row) {
    return static_cast<RowMark>(d.List()->item(row)->data(kRowMarkRole).toInt());
}

// What the selected output's field of `key` shows: a line's text, a choice's text, "1"/"0".
inline QString FieldText(const NetworkDialog& d, const NetKey& key) {
    QWidget* w = d.Field(key);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        return line->text();
    }
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        return box->currentText();
    }
    if (auto* flag = qobject_cast<QCheckBox*>(w)) {
        return flag->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    }
    return QString();
}

// Types `text` over the selected output's field of `key` and leaves it (Tab), as a person does;
// a choice is chosen by its shown text, a check box set by "1" or "0".
inline void SetField(NetworkDialog& d, const NetKey& key, const QString& text) {
    QWidget* w = d.Field(key);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setFocus();
        line->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(line, Qt::Key_Delete);
        } else {
            QTest::keyClicks(line, text);
        }
        emit line->editingFinished();
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
        if (box->isEditable()) {
            box->setCurrentText(text);
        } else {
            box->setCurrentIndex(box->findText(text));
        }
    } else if (auto* flag = qobject_cast<QCheckBox*>(w)) {
        flag->setChecked(text == QStringLiteral("1"));
    }
}

// Whether the selected output's field of `key` is shown in red (a problem is about it).
inline bool FieldRed(const NetworkDialog& d, const NetKey& key) {
    return d.Field(key)->palette().color(QPalette::Text) == QColor(Qt::red);
}

}  // namespace orbilux::test
