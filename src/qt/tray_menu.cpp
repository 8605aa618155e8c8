// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/tray_menu.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

#include "model/control_ids.h"
#include "qt/lights_in_step_dialog.h"
#include "qt/network_dialog.h"
#include "qt/qt_text.h"
#include "qt/sound_menu.h"
#include "qt/tray_icon_size.h"
#include "text/builtin_texts.h"

namespace orbilux {

TrayMenu::TrayMenu(const QIcon& icon, QWidget* window, QObject* parent)
    : QObject(parent), window_(window), kind_(KindQtChooses(watcher_note_)) {
    tray_ = new QSystemTrayIcon(icon, this);
    tray_->setToolTip(FromCp1251(texts::kTrayTooltip));
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                    case QSystemTrayIcon::Trigger:
                        events_->OnTrayPress(TrayPress::Left);
                        break;
                    case QSystemTrayIcon::Context:
                        // A StatusNotifierItem host shows the exported menu itself.
                        if (kind_ == TrayKind::XEmbed) {
                            events_->OnTrayPress(TrayPress::Right);
                        }
                        break;
                    case QSystemTrayIcon::DoubleClick:
                        events_->OnTrayPress(TrayPress::LeftDouble);
                        break;
                    default:
                        break;
                }
            });

    // In an XEmbed tray the menu is not the tray's context menu: the program opens it on a right
    // press itself.
    menu_ = new QMenu(window_);
    menu_->setObjectName(QStringLiteral("tray-menu"));
    auto add_item = [this](QMenu* menu, int item_id) {
        QAction* action = menu->addAction(QString());
        action->setData(item_id);
        connect(action, &QAction::triggered, this, [this, item_id] {
            // Exit asks about the network dialog's changes as its Close does.
            if (item_id == ids::kMenuExit && network_dialog_ != nullptr &&
                !network_dialog_->SettleUnsaved()) {
                return;
            }
            events_->OnMenuItem(item_id);
        });
        menu_items_[item_id] = action;
    };
    add_item(menu_, ids::kMenuShow);
    add_item(menu_, ids::kMenuHide);
    help_menu_ = menu_->addMenu(QString());
    help_menu_->setObjectName(QStringLiteral("tray-help-menu"));
    add_item(help_menu_, ids::kMenuSettings);
    add_item(help_menu_, ids::kMenuWiring);
    add_item(help_menu_, ids::kMenuHistory);
    add_item(menu_, ids::kMenuAbout);
    sound_submenu_ = menu_->addMenu(QString());
    sound_submenu_->setObjectName(QStringLiteral("tray-sound-menu"));
    sound_menu_ = new SoundMenu(sound_submenu_, tray_, this);
    {
        // Served here, not by the program's handlers: the dialog talks to the outputs itself.
        QAction* network = menu_->addAction(QString());
        network->setData(ids::kMenuNetworkLights);
        connect(network, &QAction::triggered, this, [this] {
            if (network_lights_ == nullptr) {
                return;
            }
            if (network_dialog_ == nullptr) {
                auto* d = new NetworkDialog(*network_lights_, network_texts_, window_);
                d->setWindowFlag(Qt::Window);
                d->setAttribute(Qt::WA_DeleteOnClose);
                network_dialog_ = d;
            }
            network_dialog_->show();
            network_dialog_->raise();
            network_dialog_->activateWindow();
        });
        menu_items_[ids::kMenuNetworkLights] = network;
    }
    {
        QAction* in_step = menu_->addAction(QString());
        in_step->setData(ids::kMenuLightsInStep);
        connect(in_step, &QAction::triggered, this, [this] {
            if (lights_in_step_ == nullptr) {
                return;
            }
            if (lights_dialog_ == nullptr) {
                auto* d = new LightsInStepDialog(*lights_in_step_, lights_texts_, window_);
                d->setWindowFlag(Qt::Window);
                d->setAttribute(Qt::WA_DeleteOnClose);
                lights_dialog_ = d;
            }
            lights_dialog_->show();
            lights_dialog_->raise();
            lights_dialog_->activateWindow();
        });
        in_step->setVisible(false);  // until the program gives the dialog its control
        menu_items_[ids::kMenuLightsInStep] = in_step;
    }
    {
        QAction* remote = menu_->addAction(QString());
        remote->setData(ids::kMenuRemote);
        connect(remote, &QAction::triggered, this, [this] {
            if (open_remote_) {
                open_remote_();
            }
        });
        remote->setVisible(false);  // until the program gives it its window
        menu_items_[ids::kMenuRemote] = remote;
    }
    menu_->addSeparator();
    add_item(menu_, ids::kMenuExit);
    if (kind_ == TrayKind::StatusNotifierItem) {
        // After every submenu exists: Qt makes the exported submenus only at this call.
        tray_->setContextMenu(menu_);
    }
    // Every function without a tray too (stock GNOME): the window's context menu is this menu,
    // the same items with the same texts and check marks, kept as they change.
    window_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(window_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(window_->mapToGlobal(at)); });
    tray_seen_ = Available();
    if (kind_ == TrayKind::XEmbed) {
        icon_size_ = new TrayIconSize(this);
    }
}

TrayKind TrayMenu::KindQtChooses(std::string& note) {
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) {
        return TrayKind::StatusNotifierItem;
    }
    if (platform != QLatin1String("xcb")) {
        return TrayKind::XEmbed;
    }
    // Qt 6.4 asks the watcher this way (its properties through introspection) when it makes
    // the icon.
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusInterface host(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher,
                        QDBusConnection::sessionBus());
    if (!host.isValid()) {
        return TrayKind::XEmbed;
    }
    const QVariant registered = host.property("IsStatusNotifierHostRegistered");
    if (registered.metaType() == QMetaType::fromType<bool>()) {
        return registered.toBool() ? TrayKind::StatusNotifierItem : TrayKind::XEmbed;
    }
    // A value of another type (Qt would make "true" of a string) is no answer: no host. Qt turns
    // a value that differs from the watcher's own introspection into an invalid one.
    if (registered.isValid() || host.lastError().type() == QDBusError::InvalidSignature) {
        note = "The StatusNotifierWatcher answered IsStatusNotifierHostRegistered with " +
               (registered.isValid() ? std::string(registered.metaType().name())
                                     : host.lastError().message().toStdString()) +
               ", not a boolean; taken as no tray host";
    }
    return TrayKind::XEmbed;
}

void TrayMenu::SetNetworkLights(NetworkSetupControl* control,
                                std::function<std::string(std::string_view key)> texts) {
    network_lights_ = control;
    network_texts_ = std::move(texts);
    sound_menu_->SetExtraLine([this] { return ExtraLines(); });
}

void TrayMenu::SetRemote(std::function<void()> open, const std::string& text) {
    open_remote_ = std::move(open);
    menu_items_[ids::kMenuRemote]->setText(FromCp1251Literal(text));
    menu_items_[ids::kMenuRemote]->setVisible(static_cast<bool>(open_remote_));
}

void TrayMenu::SetLightsInStep(LightsInStepControl* control,
                               std::function<std::string(std::string_view key)> texts,
                               std::function<std::string()> tooltip_line) {
    lights_in_step_ = control;
    lights_texts_ = std::move(texts);
    hold_back_line_ = std::move(tooltip_line);
    menu_items_[ids::kMenuLightsInStep]->setVisible(control != nullptr);
    if (lights_texts_) {
        menu_items_[ids::kMenuLightsInStep]->setText(FromCp1251Literal(lights_texts_("ac160")));
    }
    sound_menu_->SetExtraLine([this] { return ExtraLines(); });
}

QString TrayMenu::ExtraLines() const {
    QString lines =
        network_lights_ ? NetworkTrayLine(network_lights_->Reports(), network_texts_) : QString();
    if (const std::string hold = hold_back_line_ ? hold_back_line_() : std::string();
        !hold.empty()) {
        lines += (lines.isEmpty() ? QString() : QStringLiteral("\n")) + FromCp1251(hold);
    }
    return lines;
}

QWidget* TrayMenu::LightsInStepWidget() const {
    return lights_dialog_.data();
}

QWidget* TrayMenu::NetworkDialogWidget() const {
    return network_dialog_.data();
}

bool TrayMenu::NetworkEditsUnsaved() const {
    return network_dialog_ != nullptr && network_dialog_->Changed();
}

void TrayMenu::ShowIcon() {
    tray_->show();
    if (icon_size_ != nullptr) {
        icon_size_->Attach();
    }
}

void TrayMenu::ShowNote(const std::string& text) {
    const QString body = FromCp1251(text);
    const auto show = [this, body] {
        tray_->showMessage(FromCp1251(texts::kWindowTitle), body, QSystemTrayIcon::Information,
                           kTrayNoteMs);
    };
    if (kind_ != TrayKind::XEmbed) {
        show();  // the host's notification, wherever the desktop puts those
        return;
    }
    // The balloon points where the icon is when it opens: wait until the tray has placed it,
    // the same place in two looks, and not longer than kTrayPlaceWaitMs.
    auto* timer = new QTimer(this);
    auto last = std::make_shared<QRect>();
    auto waited = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, last, waited, show] {
        const QRect now = tray_->geometry();
        *waited += kTrayPlaceLookMs;
        const bool placed = now.isValid() && now == *last;
        *last = now;
        if (placed || *waited >= kTrayPlaceWaitMs) {
            timer->stop();
            timer->deleteLater();
            show();
        }
    });
    timer->start(kTrayPlaceLookMs);
}

bool TrayMenu::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayMenu::LostSinceLastLook() {
    const bool now = Available();
    if (icon_size_ != nullptr && now) {
        icon_size_->Attach();
    }
    const bool lost = tray_seen_ && !now;
    tray_seen_ = now;
    return lost;
}

void TrayMenu::SetSoundInput(SoundInputChoice* input,
                             std::function<void(const std::string&)> on_choose) {
    sound_menu_->Attach(input, std::move(on_choose));
}

void TrayMenu::SetTexts(const MenuTexts& t) {
    menu_items_[ids::kMenuShow]->setText(FromCp1251Literal(t.show));
    menu_items_[ids::kMenuHide]->setText(FromCp1251Literal(t.hide));
    help_menu_->setTitle(FromCp1251Literal(t.help));
    menu_items_[ids::kMenuSettings]->setText(FromCp1251Literal(t.settings));
    menu_items_[ids::kMenuWiring]->setText(FromCp1251Literal(t.wiring));
    menu_items_[ids::kMenuHistory]->setText(FromCp1251Literal(t.history));
    menu_items_[ids::kMenuAbout]->setText(FromCp1251Literal(t.about));
    menu_items_[ids::kMenuExit]->setText(FromCp1251Literal(t.exit));
    menu_items_[ids::kMenuNetworkLights]->setText(FromCp1251Literal(t.network_lights));
    if (lights_texts_) {
        menu_items_[ids::kMenuLightsInStep]->setText(FromCp1251Literal(lights_texts_("ac160")));
    }
    sound_menu_->SetTexts(t);
}

void TrayMenu::Popup() {
    menu_->popup(QCursor::pos());
}

}  // namespace orbilux
