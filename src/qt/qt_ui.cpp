#include "qt/qt_ui.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <fstream>
#include <iterator>

#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "qt/control_widgets.h"
#include "qt/info_window.h"
#include "qt/main_window.h"
#include "qt/pictures.h"
#include "qt/qt_text.h"
#include "qt/sound_menu.h"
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

std::string ReadWholeFile(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

QtUi::QtUi(ControlBoard& board, IndicatorCanvas& canvas, UiEvents& events,
           std::function<MenuTexts()> menu_texts)
    : board_(board), canvas_(canvas), events_(events), menu_texts_(std::move(menu_texts)) {
    // The main window is hidden most of the time: closing a message box or an information
    // window must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    main_ = new MainWindowWidget(events_);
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
                        events_.OnTrayPress(TrayPress::Left);
                        break;
                    case QSystemTrayIcon::Context:
                        events_.OnTrayPress(TrayPress::Right);
                        break;
                    case QSystemTrayIcon::DoubleClick:
                        events_.OnTrayPress(TrayPress::LeftDouble);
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
                [this, item_id] { events_.OnMenuItem(item_id); });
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
    menu_->addSeparator();
    add_item(menu_, ids::kMenuExit);
    RebuildMenu();

    usb_timer_ = new QTimer(this);
    usb_timer_->setInterval(ids::kUsbPollPeriodMs);
    connect(usb_timer_, &QTimer::timeout, this, [this] { events_.OnTimer(ids::kUsbPollTimer); });

    indicator_timer_ = new QTimer(this);
    indicator_timer_->setInterval(kIndicatorRefreshMs);
    connect(indicator_timer_, &QTimer::timeout, this, [this] {
        if (main_->isVisible()) {
            RefreshIndicators();
        }
    });
    // The timer runs only while the window is shown: a hidden program should not wake 30 times
    // a second for pictures nobody sees.

    board_.SetListener([this](int id, uint32_t changes) { OnBoardChange(id, changes); });
    // Controls made before this object existed still get their widgets.
    for (int id : board_.Ids()) {
        OnBoardChange(id, kChangeCreated);
    }
}

QtUi::~QtUi() {
    board_.SetListener(nullptr);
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
            auto* button = new QPushButton(main_);
            button->setCheckable(true);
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
            connect(list, &QComboBox::activated, this, [this, id](int index) {
                board_.SetValue(id, index);
                Report(id, ControlEvent::Changed);
            });
            // After the choice, if any: Qt closes the list before it reports the choice.
            connect(
                list, &DropDownList::popupClosed, this,
                [this, id] { Report(id, ControlEvent::ListClosed); }, Qt::QueuedConnection);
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
            if (n >= 0 && n < kIndicatorCount) {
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

void QtUi::Report(int id, ControlEvent type) {
    events_.OnControlEvent(id, type);
}

void QtUi::RefreshIndicators() {
    IndicatorPicture picture;
    for (int n = 1; n <= kIndicatorCount; ++n) {
        IndicatorWidget* w = indicators_[static_cast<size_t>(n - 1)];
        if (w != nullptr &&
            canvas_.CopyIfChanged(n, &indicator_versions_[static_cast<size_t>(n - 1)], &picture)) {
            w->SetPicture(picture);
        }
    }
}

void QtUi::PlaceMain(Point outer_top_left) {
    main_->Place(QPoint(outer_top_left.x, outer_top_left.y));
}

void QtUi::ShowTrayIcon() {
    tray_->show();
}

bool QtUi::TrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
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
    main_->show();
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
        html = QString::fromStdString(RtfToHtml(ReadWholeFile(rtf_file)));
    }
    auto* window = new InfoWindow(window_id, FromCp1251(title), html, events_);
    info_windows_[static_cast<size_t>(window_id)] = window;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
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
    const MenuTexts t = menu_texts_ ? menu_texts_() : MenuTexts{};
    menu_items_[ids::kMenuShow]->setText(FromCp1251Literal(t.show));
    menu_items_[ids::kMenuHide]->setText(FromCp1251Literal(t.hide));
    help_menu_->setTitle(FromCp1251Literal(t.help));
    menu_items_[ids::kMenuSettings]->setText(FromCp1251Literal(t.settings));
    menu_items_[ids::kMenuWiring]->setText(FromCp1251Literal(t.wiring));
    menu_items_[ids::kMenuHistory]->setText(FromCp1251Literal(t.history));
    menu_items_[ids::kMenuAbout]->setText(FromCp1251Literal(t.about));
    menu_items_[ids::kMenuExit]->setText(FromCp1251Literal(t.exit));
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
        filters << parts[i] + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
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
    if (QThread::currentThread() == thread()) {
        QMessageBox::critical(nullptr, FromCp1251(title), MessageText(text));
        return;
    }
    // Handed to the UI thread, and this thread waits for the box to close. The hand-back uses
    // standard primitives rather than a blocking queued call, so thread checkers see it.
    std::mutex m;
    std::condition_variable closed;
    bool done = false;
    const QString q_title = FromCp1251(title);
    const QString q_text = MessageText(text);
    QMetaObject::invokeMethod(
        this,
        [&] {
            QMessageBox::critical(nullptr, q_title, q_text);
            std::lock_guard lock(m);
            done = true;
            closed.notify_one();  // under the lock: the waiter may free `closed` right after
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m);
    closed.wait(lock, [&] { return done; });
}

void QtUi::ShowWarning(const std::string& title, const std::string& text) {
    QMessageBox::warning(nullptr, FromCp1251(title), MessageText(text));
}

}  // namespace orbilux
