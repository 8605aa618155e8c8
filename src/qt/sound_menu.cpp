// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/sound_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMetaObject>
#include <QSystemTrayIcon>
#include <QTimer>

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
      group_(new QActionGroup(this)) {
    // One group for the life of the menu: the items come and go with every refresh, the group
    // stays (a group per refresh would pile up under the menu).
    group_->setExclusive(true);
    menu_->menuAction()->setVisible(false);
    // Read again each time it opens; the input's changes refresh it while it is open.
    connect(menu_, &QMenu::aboutToShow, this, &SoundMenu::Refresh);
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

void SoundMenu::Refresh() {
    if (input_ == nullptr) {
        return;
    }
    const std::vector<SoundSource> sources = input_->Sources();
    const std::string chosen = input_->Chosen();
    const bool can_choose = input_->CanChoose();
    menu_->clear();  // deletes the items, which leave the group as they go
    auto add = [&](const QString& text, const std::string& name) {
        QAction* action = menu_->addAction(text);
        action->setCheckable(true);
        action->setChecked(name == chosen);
        action->setEnabled(can_choose || name == chosen);
        action->setData(QString::fromStdString(name));
        group_->addAction(action);
        connect(action, &QAction::triggered, this, [this, name] {
            if (on_choose_ && input_->CanChoose()) {
                on_choose_(name);
            }
        });
    };
    bool chosen_listed = chosen.empty();
    if (can_choose) {
        add(FromCp1251Literal(texts_.default_source), std::string());
    }
    for (const SoundSource& s : sources) {
        add(MenuText(s.description.empty() ? s.name : s.description), s.name);
        chosen_listed = chosen_listed || s.name == chosen;
    }
    // A chosen source that is not there now (unplugged, or a name like "@DEFAULT_MONITOR@") is
    // still shown, checked, so that the menu says what is being waited for.
    if (!chosen_listed) {
        add(MenuText(chosen), chosen);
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
