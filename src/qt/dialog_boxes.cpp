// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/dialog_boxes.h"

#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "qt/qt_color.h"
#include "qt/qt_text.h"

namespace orbilux {

namespace {

// Message texts use CR LF line breaks.
QString MessageText(const std::string& text) {
    QString s = FromCp1251(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

}  // namespace

QString QtFileFilter(const std::string& filter) {
    const QStringList parts = FromCp1251(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString list = QLatin1Char('(') + patterns.simplified() + QLatin1Char(')');
        // Descriptions often name their patterns already ("Effect files (*.sdu)"); Qt reads
        // the patterns from the last parentheses, so such a description is whole as it is.
        const QString description = parts[i].trimmed();
        filters << (description.endsWith(list) ? description
                                               : description + QLatin1Char(' ') + list);
    }
    return filters.join(QStringLiteral(";;"));
}

void DialogBoxes::Report(UiEvents& events, int id, ControlEvent type, int closing_list) {
    // The close report of a list that has just reported a choice belongs to the same action.
    const bool same_action = type == ControlEvent::ListClosed && id == pending_close_;
    pending_close_ = closing_list;
    if (!same_action) {
        ++action_;
    }
    ++action_depth_;
    events.OnControlEvent(id, type);
    --action_depth_;
}

std::optional<unsigned> DialogBoxes::PickColor(unsigned start) {
    const QColor chosen = QColorDialog::getColor(FromRgb(start), nullptr);
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return static_cast<unsigned>(chosen.red()) + 256u * static_cast<unsigned>(chosen.green()) +
           65536u * static_cast<unsigned>(chosen.blue());
}

std::optional<std::string> DialogBoxes::OpenFile(const std::string& title,
                                                 const std::string& filter) {
    const QString path =
        QFileDialog::getOpenFileName(nullptr, FromCp1251(title), QString(), QtFileFilter(filter));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(path).toStdString();
}

void DialogBoxes::ShowError(const std::string& title, const std::string& text) {
    // One user action may reach several handlers (a list's choice and its closing); the same box
    // is shown once for it.
    if (action_depth_ > 0) {
        if (shown_action_ != action_) {
            shown_action_ = action_;
            shown_.clear();
        }
        if (!shown_.insert({title, text}).second) {
            return;
        }
    }
    if (exiting_) {
        return;
    }
    // As QMessageBox::critical makes it, with a handle kept for CloseForExit.
    QMessageBox box(QMessageBox::Critical, FromCp1251(title), MessageText(text), QMessageBox::Ok);
    open_box_ = &box;
    box.exec();
    open_box_ = nullptr;
}

void DialogBoxes::CloseForExit() {
    exiting_ = true;
    if (open_box_) {
        open_box_->reject();
    }
}

}  // namespace orbilux
