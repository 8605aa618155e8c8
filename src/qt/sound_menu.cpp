// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/sound_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMetaObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>

#include "qt/qt_text.h"
#include "text/builtin_texts.h"

namespace orbilux {

namespace {

// Source descriptions come from the server in UTF-8; '&' would be read as a mnemonic mark.
QString MenuText(const std::string& utf8) {
    QString s = QString::fromStdString(utf8);
    s.replace(QLatin1Char('&'), QLatin1String("&&"));
    return s;
}

}  // namespace

SoundMenu::SoundMenu(QMenu* menu, QSystemTrayIcon* tray, QObject* parent)
    : QObject(parent),
      menu_(menu),
      tray_(tray),
      timer_(new QTimer(this)),
      hold_(new QTimer(this)),
      group_(new QActionGroup(this)) {
    // One group for the life of the menu: the items come and go with the sources.
    group_->setExclusive(true);
    menu_->menuAction()->setVisible(false);
    // The input's changes refresh it while it is closed. Opening it looks again, in case a change
    // slipped by, and changes nothing unless the list did change.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        open_ = false;
        Refresh();
        open_ = true;
        hold_->start();
    });
    connect(menu_, &QMenu::aboutToHide, this, &SoundMenu::Closed);
    hold_->setSingleShot(true);
    hold_->setInterval(kOpenMenuHoldMs);
    connect(hold_, &QTimer::timeout, this, &SoundMenu::Closed);
    timer_->setInterval(kTooltipRefreshMs);
    connect(timer_, &QTimer::timeout, this, &SoundMenu::RefreshTooltip);
}

void SoundMenu::Attach(SoundInputChoice* input, std::function<void(const std::string&)> on_choose) {
    input_ = input;
    on_choose_ = std::move(on_choose);
    input_->SetChangeListener(
        [this] { QMetaObject::invokeMethod(this, &SoundMenu::Refresh, Qt::QueuedConnection); });
    menu_->menuAction()->setVisible(true);
    timer_->start();
    Refresh();
}

void SoundMenu::SetTexts(const MenuTexts& texts) {
    texts_ = texts;
    menu_->setTitle(FromCp1251Literal(texts_.sound_input));
    Refresh();
}

void SoundMenu::Closed() {
    open_ = false;
    hold_->stop();
    if (pending_) {
        Refresh();
    }
}

void SoundMenu::Refresh() {
    if (input_ == nullptr) {
        return;
    }
    if (open_) {
        pending_ = true;
        RefreshTooltip();
        return;
    }
    pending_ = false;
    const std::vector<SoundSource> sources = input_->Sources();
    const std::string chosen = input_->Chosen();
    const bool can_choose = input_->CanChoose();
    struct Wanted {
        QString text;
        std::string name;
    };
    std::vector<Wanted> wanted;
    bool chosen_listed = chosen.empty();
    if (can_choose) {
        wanted.push_back({FromCp1251Literal(texts_.default_source), std::string()});
    }
    for (const SoundSource& s : sources) {
        wanted.push_back({MenuText(s.description.empty() ? s.name : s.description), s.name});
        chosen_listed = chosen_listed || s.name == chosen;
    }
    // A chosen source that is not there now (unplugged, or a name like "@DEFAULT_MONITOR@") is
    // still shown, checked, so that the menu says what is being waited for.
    if (!chosen_listed) {
        wanted.push_back({MenuText(chosen), chosen});
    }

    // In place: an item stays the same item (the same id in an exported menu) for as long as its
    // source is listed, and nothing is touched that has not changed. A host that fetches the
    // menu again after opening it (GNOME's AppIndicator) closes it when the ids are new.
    std::vector<QAction*> kept;
    for (QAction* action : menu_->actions()) {
        const std::string name = action->data().toString().toStdString();
        const bool still = std::any_of(wanted.begin(), wanted.end(),
                                       [&](const Wanted& w) { return w.name == name; });
        if (still) {
            kept.push_back(action);
        } else {
            delete action;  // leaves the menu and the group as it goes
        }
    }
    for (size_t i = 0; i < wanted.size(); ++i) {
        const Wanted& w = wanted[i];
        const QList<QAction*> now = menu_->actions();
        QAction* action = nullptr;
        for (QAction* a : now) {
            if (a->data().toString().toStdString() == w.name) {
                action = a;
                break;
            }
        }
        if (action == nullptr) {
            action = new QAction(w.text, menu_);
            action->setCheckable(true);
            action->setData(QString::fromStdString(w.name));
            group_->addAction(action);
            connect(action, &QAction::triggered, this, [this, name = w.name] {
                if (on_choose_ && input_->CanChoose()) {
                    on_choose_(name);
                }
            });
            menu_->insertAction(
                i < static_cast<size_t>(now.size()) ? now[static_cast<qsizetype>(i)] : nullptr,
                action);
        } else if (now.indexOf(action) != static_cast<qsizetype>(i)) {
            // Moved in the server's order: the same item, at its new place.
            menu_->removeAction(action);
            menu_->insertAction(i < static_cast<size_t>(now.size())
                                    ? menu_->actions().value(static_cast<qsizetype>(i))
                                    : nullptr,
                                action);
        }
        if (action->text() != w.text) {
            action->setText(w.text);
        }
        const bool checked = w.name == chosen;
        if (action->isChecked() != checked) {
            action->setChecked(checked);
        }
        const bool enabled = can_choose || checked;
        if (action->isEnabled() != enabled) {
            action->setEnabled(enabled);
        }
    }
    RefreshTooltip();
}

void SoundMenu::SetExtraLine(std::function<QString()> line) {
    extra_line_ = std::move(line);
    timer_->start();
    RefreshTooltip();
}

void SoundMenu::RefreshTooltip() {
    QString tip = FromCp1251(texts::kTrayTooltip);
    if (input_ != nullptr) {
        std::string description = input_->CurrentDescription();
        QString source = description.empty() ? FromCp1251(texts_.default_source)
                                             : QString::fromStdString(description);
        const bool sound = input_->State() == SoundInputState::Sound;
        tip += QLatin1Char('\n') + source + QStringLiteral(": ") +
               FromCp1251(sound ? texts_.sound_on : texts_.sound_off);
    }
    if (const QString extra = extra_line_ ? extra_line_() : QString(); !extra.isEmpty()) {
        tip += QLatin1Char('\n') + extra;
    }
    if (tip != tooltip_) {
        tooltip_ = tip;
        tray_->setToolTip(tip);
    }
}

}  // namespace orbilux
