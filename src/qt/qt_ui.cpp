#include "qt/qt_ui.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>

#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "qt/control_widgets.h"
#include "qt/info_window.h"
#include "qt/main_window.h"
#include "qt/network_dialog.h"
#include "qt/pictures.h"
#include "qt/qt_text.h"
#include "qt/sound_menu.h"
#include "qt/window_hints.h"
#include "text/builtin_texts.h"
#include "text/rtf_reader.h"

namespace orbilux {

namespace {

bool IsInfoWindowControl(int id) {
    return (id >= ids::kAuthorsText && id <= ids::kHistoryOk) || id == ids::kWiringOk;
}

QColor FromRgb(uint32_t rgb) {
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>((rgb >> 16) & 0xFF));
}

// Tooltips are plain text; Qt would read one that looks like markup as rich text.
QString TooltipText(const std::string& text) {
    const QString s = FromCp1251(text);
    if (Qt::mightBeRichText(s)) {
        return QStringLiteral("<qt>") + s.toHtmlEscaped() + QStringLiteral("</qt>");
    }
    return s;
}

// Message texts use CR LF line breaks.
QString MessageText(const std::string& text) {
    QString s = FromCp1251(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

}  // namespace

QtUi::QtUi(ControlBoard& board, IndicatorCanvas& canvas, UiEvents& events, FileSystem& files,
           std::function<MenuTexts()> menu_texts)
    : QtUi(board, canvas, files) {
    Connect(events, std::move(menu_texts));
}

void QtUi::Connect(UiEvents& events, std::function<MenuTexts()> menu_texts) {
    events_ = &events;
    main_->SetEvents(events);
    menu_texts_ = std::move(menu_texts);
    RebuildMenu();
}

QtUi::QtUi(ControlBoard& board, IndicatorCanvas& canvas, FileSystem& files)
    : board_(board), canvas_(canvas), files_(files) {
    // The main window is hidden most of the time: closing a message box or an information
    // window must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    main_ = new MainWindowWidget();
    main_->setWindowTitle(FromCp1251(texts::kWindowTitle));
    main_->setFixedSize(kNarrowWidth, kClientHeight);
    QFont font = main_->font();
    font.setPointSize(kMainFontPoints);
    main_->setFont(font);
    const QImage icon = ProgramIcon();
    QIcon window_icon(QPixmap::fromImage(icon));
    window_icon.addPixmap(QPixmap::fromImage(ProgramIcon16()));
    main_->setWindowIcon(window_icon);

    tray_ = new QSystemTrayIcon(window_icon, this);
    tray_->setToolTip(FromCp1251(texts::kTrayTooltip));
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                    case QSystemTrayIcon::Trigger:
                        events_->OnTrayPress(TrayPress::Left);
                        break;
                    case QSystemTrayIcon::Context:
                        events_->OnTrayPress(TrayPress::Right);
                        break;
                    case QSystemTrayIcon::DoubleClick:
                        events_->OnTrayPress(TrayPress::LeftDouble);
                        break;
                    default:
                        break;
                }
            });

    // The menu is not the tray's context menu: the program opens it on a right press itself.
    menu_ = new QMenu(main_);
    menu_->setObjectName(QStringLiteral("tray-menu"));
    auto add_item = [this](QMenu* menu, int item_id) {
        QAction* action = menu->addAction(QString());
        action->setData(item_id);
        connect(action, &QAction::triggered, this,
                [this, item_id] { events_->OnMenuItem(item_id); });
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
                auto* d = new NetworkDialog(*network_lights_, network_texts_, main_);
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
    menu_->addSeparator();
    add_item(menu_, ids::kMenuExit);
    RebuildMenu();

    usb_timer_ = new QTimer(this);
    usb_timer_->setInterval(ids::kUsbPollPeriodMs);
    connect(usb_timer_, &QTimer::timeout, this, [this] {
        events_->OnTimer(ids::kUsbPollTimer);
        WatchTray();
    });
    tray_seen_ = TrayAvailable();

    indicator_timer_ = new QTimer(this);
    indicator_timer_->setInterval(kIndicatorRefreshMs);
    connect(indicator_timer_, &QTimer::timeout, this, [this] {
        if (main_->isVisible()) {
            RefreshIndicators();
        }
    });
    // The timer runs only while the window is shown: a hidden program should not wake 30 times
    // a second for pictures nobody sees.

    board_listener_ =
        board_.AddListener([this](int id, uint32_t changes) { OnBoardChange(id, changes); });
    // Controls made before this object existed still get their widgets.
    for (int id : board_.Ids()) {
        OnBoardChange(id, kChangeCreated);
    }
}

QtUi::~QtUi() {
    board_.RemoveListener(board_listener_);
    for (auto& w : info_windows_) {
        delete w.data();
    }
    delete main_;
}

void QtUi::OnBoardChange(int id, uint32_t changes) {
    bool post = false;
    {
        std::lock_guard lock(dirty_mutex_);
        auto [it, inserted] = dirty_.try_emplace(id, 0u);
        if (inserted) {
            dirty_order_.push_back(id);
        }
        it->second |= changes;
        if (!flush_queued_) {
            flush_queued_ = true;
            post = true;
        }
    }
    if (post) {
        // One flush however many controls change before the UI thread gets to it.
        QMetaObject::invokeMethod(
            this, [this] { ApplyBoardChanges(); }, Qt::QueuedConnection);
    }
}

void QtUi::ApplyBoardChanges() {
    std::map<int, uint32_t> dirty;
    std::vector<int> order;
    {
        std::lock_guard lock(dirty_mutex_);
        dirty.swap(dirty_);
        order.swap(dirty_order_);
        flush_queued_ = false;
    }
    for (int id : order) {
        if (IsInfoWindowControl(id) || !board_.Exists(id)) {
            continue;
        }
        uint32_t changes = dirty[id];
        if (widgets_.count(id) == 0) {
            CreateWidget(id);
            changes = ~0u;  // a new widget takes every state the control has
        }
        ApplyChanges(id, changes);
    }
}

void QtUi::CreateWidget(int id) {
    const ControlSpec spec = board_.Spec(id);
    QWidget* w = nullptr;
    switch (spec.kind) {
        case ControlKind::VScrollBar:
        case ControlKind::HScrollBar: {
            auto* bar = new QScrollBar(
                spec.kind == ControlKind::VScrollBar ? Qt::Vertical : Qt::Horizontal, main_);
            // Qt's maximum is the last reachable value: the declared maximum less the page.
            bar->setRange(board_.Lowest(id), board_.Highest(id));
            bar->setPageStep(std::max(spec.page, 1));
            bar->setSingleStep(1);
            connect(bar, &QScrollBar::valueChanged, this, [this, id](int v) {
                board_.SetValue(id, v);
                Report(id, ControlEvent::Changed);
            });
            w = bar;
            break;
        }
        case ControlKind::TrackBar: {
            auto* slider = new QSlider(Qt::Horizontal, main_);
            slider->setRange(board_.Lowest(id), board_.Highest(id));
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setTickInterval(1);
            slider->setPageStep(1);
            connect(slider, &QSlider::valueChanged, this, [this, id](int v) {
                board_.SetValue(id, v);
                Report(id, ControlEvent::Changed);
            });
            w = slider;
            break;
        }
        case ControlKind::ToggleButton: {
            auto* button = new ToggleButton(main_);
            connect(button, &QPushButton::clicked, this, [this, id](bool checked) {
                board_.SetValue(id, checked ? 1 : 0);
                Report(id, ControlEvent::Clicked);
            });
            w = button;
            break;
        }
        case ControlKind::PushButton:
        case ControlKind::PictureButton: {
            auto* button = new QPushButton(main_);
            if (spec.kind == ControlKind::PictureButton) {
                button->setIcon(QIcon(QPixmap::fromImage(ButtonPicture(id))));
                button->setIconSize(QSize(16, 16));
            }
            connect(button, &QPushButton::clicked, this,
                    [this, id] { Report(id, ControlEvent::Clicked); });
            w = button;
            break;
        }
        case ControlKind::DropDownList: {
            auto* list = new DropDownList(main_);
            list->setEditable(false);
            // Every choice counts, the same item again included.
            connect(list, &QComboBox::activated, this, [this, id, list](int index) {
                board_.SetValue(id, index);
                // A choice from the open list and that list's closing are one user action.
                Report(id, ControlEvent::Changed, list->Closing() ? id : 0);
            });
            // After the choice, if any: Qt closes the list before it reports the choice.
            connect(
                list, &DropDownList::popupClosed, this,
                [this, id, list] {
                    list->TakeClosing();
                    Report(id, ControlEvent::ListClosed);
                },
                Qt::QueuedConnection);
            w = list;
            break;
        }
        case ControlKind::StaticText: {
            auto* label = new QLabel(main_);
            label->setTextFormat(Qt::PlainText);
            if (spec.centred) {
                label->setAlignment(Qt::AlignCenter);
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            } else {
                label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            }
            w = label;
            break;
        }
        case ControlKind::Picture: {
            auto* indicator = new IndicatorWidget(main_);
            connect(indicator, &IndicatorWidget::rightClicked, this,
                    [this, id] { Report(id, ControlEvent::RightClick); });
            const int n = id - ids::kChannelIndicatorFirst;
            if (n >= 0 && n < kChannelCount) {
                indicators_[static_cast<size_t>(n)] = indicator;
                indicator_versions_[static_cast<size_t>(n)] = 0;
            }
            w = indicator;
            break;
        }
    }
    w->setObjectName(QStringLiteral("control-%1").arg(id));
    w->setGeometry(spec.rect.x, spec.rect.y, spec.rect.w, spec.rect.h);
    w->show();
    widgets_[id] = w;
}

void QtUi::ApplyChanges(int id, uint32_t changes) {
    QWidget* w = widgets_[id];
    // A change made by the program raises no event.
    const QSignalBlocker blocker(w);
    if (changes & kChangeTooltip) {
        w->setToolTip(TooltipText(board_.Tooltip(id)));
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        if (changes & kChangeValue) {
            slider->setValue(board_.Value(id));
        }
    } else if (auto* list = qobject_cast<QComboBox*>(w)) {
        if (changes & kChangeItems) {
            list->clear();
            for (const std::string& item : board_.Items(id)) {
                list->addItem(FromCp1251(item));
            }
        }
        if (changes & (kChangeItems | kChangeValue)) {
            list->setCurrentIndex(board_.Value(id));
        }
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        if (changes & kChangeCaption) {
            button->setText(FromCp1251Literal(board_.Text(id)));
        }
        if (button->isCheckable() && (changes & kChangeValue)) {
            button->setChecked(board_.Value(id) != 0);
        }
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        if (changes & kChangeCaption) {
            label->setText(FromCp1251(board_.Text(id)));
        }
        if (changes & kChangeColor) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, FromRgb(board_.TextColor(id)));
            label->setPalette(palette);
        }
    }
}

void QtUi::Report(int id, ControlEvent type, int closing_list) {
    // The close report of a list that has just reported a choice belongs to the same action.
    const bool same_action = type == ControlEvent::ListClosed && id == pending_close_;
    pending_close_ = closing_list;
    if (!same_action) {
        ++action_;
    }
    ++action_depth_;
    events_->OnControlEvent(id, type);
    --action_depth_;
}

void QtUi::RefreshIndicators() {
    IndicatorPicture picture;
    for (int n = 1; n <= kChannelCount; ++n) {
        IndicatorWidget* w = indicators_[static_cast<size_t>(n - 1)];
        if (w != nullptr &&
            canvas_.CopyIfChanged(n, &indicator_versions_[static_cast<size_t>(n - 1)], &picture)) {
            w->SetPicture(picture);
        }
    }
}

void QtUi::PlaceMain(Point outer_top_left) {
    main_->PlaceOnScreen(QPoint(outer_top_left.x, outer_top_left.y));
}

void QtUi::ShowTrayIcon() {
    tray_->show();
}

bool QtUi::TrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtUi::WatchTray() {
    const bool now = TrayAvailable();
    // A hidden window would be lost with its icon: show it, as at a start without a tray.
    if (tray_seen_ && !now && !main_->isVisible()) {
        ShowMain();
    }
    tray_seen_ = now;
}

void QtUi::StartUsbPollTimer() {
    usb_timer_->start();
}

void QtUi::StopUsbPollTimer() {
    usb_timer_->stop();
}

QWidget* QtUi::MainWindow() const {
    return main_;
}

QSystemTrayIcon* QtUi::TrayIcon() const {
    return tray_;
}

void QtUi::SetNetworkLights(NetworkLightsControl* control,
                            std::function<std::string(std::string_view key)> texts) {
    network_lights_ = control;
    network_texts_ = std::move(texts);
}

QWidget* QtUi::NetworkDialogWidget() const {
    return network_dialog_.data();
}

QMenu* QtUi::Menu() const {
    return menu_;
}

QWidget* QtUi::InfoWindowWidget(int window_id) const {
    if (window_id < 1 || window_id > 4) {
        return nullptr;
    }
    return info_windows_[static_cast<size_t>(window_id)].data();
}

void QtUi::ShowMain() {
    const bool was_visible = main_->isVisible();
    if (main_->FitPending()) {
        main_->FitBeforeShow(FrameExtents(FrameButtons::TitleMinimiseClose));
    }
    main_->show();
    if (!was_visible) {
        AskForFrame(main_, FrameButtons::TitleMinimiseClose);
    }
    if (main_->isMinimized()) {
        main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
    }
    main_->raise();
    main_->activateWindow();
    RefreshIndicators();
    indicator_timer_->start();
}

void QtUi::HideMain() {
    indicator_timer_->stop();
    main_->hide();
}

bool QtUi::MainVisible() const {
    return main_->isVisible();
}

void QtUi::SetMainClientWidth(int width) {
    const QPoint outer = main_->pos();
    main_->setFixedSize(width, kClientHeight);
    main_->Place(outer);
}

int QtUi::MainClientWidth() const {
    return main_->width();
}

Point QtUi::MainPosition() const {
    const QPoint p = main_->pos();
    return Point{p.x(), p.y()};
}

void QtUi::OpenInfoWindow(int window_id, const std::string& title, const std::string& rtf_file) {
    if (window_id < 1 || window_id > 4) {
        return;
    }
    CloseInfoWindow(window_id);
    QString html;
    if (window_id != ids::kWiringWindow) {
        // A text that cannot be read shows an empty view, as an empty file does.
        const FileRead rtf = rtf_file.empty() ? FileRead{} : files_.Read(rtf_file, kMaxFileBytes);
        html = QString::fromStdString(RtfToHtml(rtf.Ok() ? rtf.bytes : std::string()));
    }
    auto* window = new InfoWindow(window_id, FromCp1251(title), html, *events_);
    info_windows_[static_cast<size_t>(window_id)] = window;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    AskForFrame(window, FrameButtons::TitleClose);
    window->raise();
}

void QtUi::CloseInfoWindow(int window_id) {
    if (window_id < 1 || window_id > 4) {
        return;
    }
    QPointer<InfoWindow>& slot = info_windows_[static_cast<size_t>(window_id)];
    if (slot) {
        // Later: this is often called from the window's own OK button.
        slot->hide();
        slot->deleteLater();
    }
    slot = nullptr;
}

void QtUi::PopupMenu() {
    menu_->popup(QCursor::pos());
}

void QtUi::RebuildMenu() {
    UseQtTranslations(board_.Text(ids::kLanguageList));
    const MenuTexts t = menu_texts_ ? menu_texts_() : MenuTexts{};
    menu_items_[ids::kMenuShow]->setText(FromCp1251Literal(t.show));
    menu_items_[ids::kMenuHide]->setText(FromCp1251Literal(t.hide));
    help_menu_->setTitle(FromCp1251Literal(t.help));
    menu_items_[ids::kMenuSettings]->setText(FromCp1251Literal(t.settings));
    menu_items_[ids::kMenuWiring]->setText(FromCp1251Literal(t.wiring));
    menu_items_[ids::kMenuHistory]->setText(FromCp1251Literal(t.history));
    menu_items_[ids::kMenuAbout]->setText(FromCp1251Literal(t.about));
    menu_items_[ids::kMenuExit]->setText(FromCp1251Literal(t.exit));
    menu_items_[ids::kMenuNetworkLights]->setText(FromCp1251Literal(t.network_lights));
    sound_menu_->SetTexts(t);
}

void QtUi::SetSoundInput(SoundInputChoice* input,
                         std::function<void(const std::string&)> on_choose) {
    sound_menu_->Attach(input, std::move(on_choose));
}

QMenu* QtUi::SoundInputMenu() const {
    return sound_submenu_;
}

std::optional<unsigned> QtUi::PickColor(unsigned start) {
    const QColor chosen = QColorDialog::getColor(FromRgb(start), nullptr);
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return static_cast<unsigned>(chosen.red()) + 256u * static_cast<unsigned>(chosen.green()) +
           65536u * static_cast<unsigned>(chosen.blue());
}

QString QtUi::QtFileFilter(const std::string& filter) {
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

QString QtUi::QtLocaleName(const std::string& language) {
    // The built-in texts, in force without a language file, are Russian.
    if (language.empty()) {
        return QStringLiteral("ru");
    }
    // Language files are named after the language in English ("Russian", "English").
    const QString name = FromCp1251(language).trimmed();
    for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
        const auto lang = static_cast<QLocale::Language>(l);
        if (QLocale::languageToString(lang).compare(name, Qt::CaseInsensitive) == 0) {
            return QLocale(lang).name();
        }
    }
    return QString();
}

void QtUi::UseQtTranslations(const std::string& language) {
    const QString locale = QtLocaleName(language);
    if (qt_translator_ != nullptr && locale == qt_locale_) {
        return;
    }
    qt_locale_ = locale;
    if (qt_translator_ != nullptr) {
        QCoreApplication::removeTranslator(qt_translator_);
        delete qt_translator_;
        qt_translator_ = nullptr;
    }
    qt_translator_ = new QTranslator(this);
    // English, or a language Qt has no texts for: the dialogs keep Qt's own English.
    if (!locale.isEmpty() &&
        qt_translator_->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt_translator_);
    }
}

std::optional<std::string> QtUi::OpenFile(const std::string& title, const std::string& filter) {
    const QString path =
        QFileDialog::getOpenFileName(nullptr, FromCp1251(title), QString(), QtFileFilter(filter));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(path).toStdString();
}

void QtUi::ShowError(const std::string& title, const std::string& text) {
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
    QMessageBox::critical(nullptr, FromCp1251(title), MessageText(text));
}

}  // namespace orbilux
