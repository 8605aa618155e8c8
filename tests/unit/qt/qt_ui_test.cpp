// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt layer against a real X server (Xvfb) with a real tray host (trayer).
#include "qt/qt_ui.h"
#include "qt/find_lights_window.h"
#include "qt/network_dialog.h"
#include "unit/qt/network_dialog_driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "effects/effects_file.h"
#include "model/control_ids.h"
#include "model/info_window_layout.h"
#include "model/main_window_layout.h"
#include "qt/main_window.h"
#include "qt/qt_text.h"
#include "qt_session.h"
#include "qt_waits.h"
#include "support/fake_sound_input.h"
#include "support/real_files.h"
#include "text/builtin_texts.h"
#include "text/rtf_reader.h"

namespace orbilux {
namespace {

using test_support::RealFiles;
QtTestSession* g_session = nullptr;  // the X session of this test program, made in main()

struct Event {
    enum Kind { Control, Tray, Menu, Timer, Minimize, Move, Close } kind;
    int id = 0;
    ControlEvent control = ControlEvent::Changed;
    TrayPress press = TrayPress::Left;
    int x = 0;
    int y = 0;
};

class RecordingEvents final : public UiEvents {
  public:
    void OnControlEvent(int id, ControlEvent type) override {
        events.push_back({Event::Control, id, type});
        if (handler) {
            handler(id, type);
        }
    }
    void OnTrayPress(TrayPress press) override {
        Event e{Event::Tray};
        e.press = press;
        events.push_back(e);
    }
    void OnMenuItem(int item_id) override { events.push_back({Event::Menu, item_id}); }
    void OnTimer(int timer_id) override { events.push_back({Event::Timer, timer_id}); }
    void OnMinimize() override { events.push_back({Event::Minimize}); }
    void OnMove(int left, int top) override {
        Event e{Event::Move};
        e.x = left;
        e.y = top;
        events.push_back(e);
    }
    void OnCloseRequest() override { events.push_back({Event::Close}); }

    int Count(Event::Kind kind, int id = -1) const {
        int n = 0;
        for (const Event& e : events) {
            n += e.kind == kind && (id < 0 || e.id == id) ? 1 : 0;
        }
        return n;
    }
    bool HasControl(int id, ControlEvent type) const {
        for (const Event& e : events) {
            if (e.kind == Event::Control && e.id == id && e.control == type) {
                return true;
            }
        }
        return false;
    }

    std::vector<Event> events;
    std::function<void(int, ControlEvent)> handler;  // plays the program's handler
};

// Plays the user inside the modal boxes and dialogs that the program opens: every 20 ms it hands
// each visible one of type T to `answer` (which closes it) and counts them.
template <typename T>
class DialogUser {
  public:
    explicit DialogUser(std::function<void(T*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<T*>(w); d != nullptr && d->isVisible()) {
                    ++seen;
                    answer_(d);
                }
            }
        });
        timer_.start();
    }
    int seen = 0;

  private:
    std::function<void(T*)> answer_;
    QTimer timer_;
};

// Mean colour of a widget's face, away from its frame.
QColor FaceColour(QWidget* w) {
    const QImage shot = w->grab().toImage();
    long long r = 0;
    long long g = 0;
    long long b = 0;
    long long n = 0;
    for (int y = 4; y < shot.height() - 4; ++y) {
        for (int x = 4; x < shot.width() - 4; ++x) {
            const QColor c = shot.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    }
    return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

int ColourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

using test::Settle;
using test::WaitFor;

MenuTexts BuiltinMenuTexts() {
    return MenuTexts{std::string(BuiltinText("ac")),   std::string(BuiltinText("ac1")),
                     std::string(BuiltinText("ac2")),  std::string(BuiltinText("ac3")),
                     std::string(BuiltinText("ac4")),  std::string(BuiltinText("ac5")),
                     std::string(BuiltinText("ac6")),  std::string(BuiltinText("ac7")),
                     std::string(BuiltinText("ac58")), std::string(BuiltinText("ac59")),
                     std::string(BuiltinText("ac60")), std::string(BuiltinText("ac61")),
                     std::string(BuiltinText("ac62"))};
}

class QtUiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui_ = std::make_unique<QtUi>(board_, canvas_, events_, RealFiles(), BuiltinMenuTexts);
        CreateMainWindowControls(board_);
        Settle();
    }
    void TearDown() override { ui_.reset(); }

    template <typename W = QWidget>
    W* Widget(int id) {
        return ui_->MainWindow()->findChild<W*>(QStringLiteral("control-%1").arg(id));
    }

    void ShowAndWait() {
        ui_->ShowMain();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui_->MainWindow()));
        Settle();
        events_.events.clear();
    }

    ControlBoard board_;
    IndicatorCanvas canvas_;
    RecordingEvents events_;
    std::unique_ptr<QtUi> ui_;
};

TEST_F(QtUiTest, EveryControlGetsOneWidgetOfItsKindAtItsPlace) {
    QWidget* main = ui_->MainWindow();
    EXPECT_FALSE(main->isVisible());  // created hidden
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Orbilux"));
    EXPECT_EQ(main->size(), QSize(180, 285));

    int widgets = 0;
    for (int id : board_.Ids()) {
        const auto matches = main->findChildren<QWidget*>(QStringLiteral("control-%1").arg(id));
        ASSERT_EQ(matches.size(), 1) << "control " << id;
        QWidget* w = matches.front();
        const ControlSpec spec = board_.Spec(id);
        EXPECT_EQ(w->geometry(), QRect(spec.rect.x, spec.rect.y, spec.rect.w, spec.rect.h))
            << "control " << id;
        bool right_kind = false;
        switch (spec.kind) {
            case ControlKind::VScrollBar:
            case ControlKind::HScrollBar: {
                auto* bar = qobject_cast<QScrollBar*>(w);
                right_kind =
                    bar != nullptr &&
                    bar->orientation() ==
                        (spec.kind == ControlKind::VScrollBar ? Qt::Vertical : Qt::Horizontal);
                break;
            }
            case ControlKind::TrackBar: {
                auto* slider = qobject_cast<QSlider*>(w);
                right_kind = slider != nullptr && slider->tickPosition() != QSlider::NoTicks;
                break;
            }
            case ControlKind::ToggleButton:
                right_kind =
                    qobject_cast<QPushButton*>(w) && qobject_cast<QPushButton*>(w)->isCheckable();
                break;
            case ControlKind::PushButton:
                right_kind =
                    qobject_cast<QPushButton*>(w) && !qobject_cast<QPushButton*>(w)->isCheckable();
                break;
            case ControlKind::PictureButton:
                right_kind = qobject_cast<QPushButton*>(w) &&
                             !qobject_cast<QPushButton*>(w)->icon().isNull();
                break;
            case ControlKind::DropDownList:
                right_kind =
                    qobject_cast<QComboBox*>(w) && !qobject_cast<QComboBox*>(w)->isEditable();
                break;
            case ControlKind::StaticText:
                right_kind = qobject_cast<QLabel*>(w) != nullptr;
                break;
            case ControlKind::Picture:
                right_kind = w->size() == QSize(8, 80) && qobject_cast<QLabel*>(w) == nullptr;
                break;
        }
        EXPECT_TRUE(right_kind) << "control " << id;
        ++widgets;
    }
    EXPECT_EQ(widgets, static_cast<int>(board_.Ids().size()));
    EXPECT_TRUE(events_.events.empty()) << "building the window raised events";

    // Creation texts and states.
    EXPECT_EQ(Widget<QLabel>(ids::kUsbStatusText)->text(), QStringLiteral("USBOFF"));
    EXPECT_EQ(Widget<QLabel>(ids::kUsbStatusText)->palette().color(QPalette::WindowText),
              QColor(255, 0, 0));
    EXPECT_EQ(Widget<QLabel>(ids::kVersionText)->palette().color(QPalette::WindowText),
              QColor(0, 0, 255));
    EXPECT_EQ(Widget<QPushButton>(ids::kExpandButton)->text(), QStringLiteral("<     >"));
    EXPECT_EQ(Widget<QScrollBar>(ids::ThresholdBarId(1))->toolTip(), QStringLiteral("13 Гц"));
    EXPECT_EQ(Widget<QComboBox>(ids::RouteListId(1))->count(), 19);
    EXPECT_EQ(Widget<QComboBox>(ids::RouteListId(1))->currentIndex(), -1);
}

TEST_F(QtUiTest, ScrollBarsReachOnlyTheValuesOfThePageRule) {
    struct Range {
        int id;
        int lowest;
        int highest;
        int page;
    };
    const Range ranges[] = {
        {ids::ThresholdBarId(5), 0, 39, 1}, {ids::kBrightnessBar, 0, 15, 3},
        {ids::kStepBar, 0, 255, 10},        {ids::kLevelBar, 0, 60, 10},
        {ids::kAruBar, 1, 60, 10},
    };
    for (const Range& r : ranges) {
        auto* bar = Widget<QScrollBar>(r.id);
        ASSERT_NE(bar, nullptr) << r.id;
        EXPECT_EQ(bar->minimum(), r.lowest) << r.id;
        EXPECT_EQ(bar->maximum(), r.highest) << r.id;
        EXPECT_EQ(bar->pageStep(), r.page) << r.id;
        // The user drives it to both ends: the board follows, with one event per change.
        events_.events.clear();
        QTest::keyClick(bar, Qt::Key_End);
        EXPECT_EQ(board_.Value(r.id), r.highest) << r.id;
        QTest::keyClick(bar, Qt::Key_Home);
        EXPECT_EQ(board_.Value(r.id), r.lowest) << r.id;
        EXPECT_EQ(events_.Count(Event::Control, r.id), 2) << r.id;
        EXPECT_TRUE(events_.HasControl(r.id, ControlEvent::Changed));
    }
    auto* speed = Widget<QSlider>(ids::kEffectSpeedBar);
    EXPECT_EQ(speed->minimum(), 0);
    EXPECT_EQ(speed->maximum(), 5);
    QTest::keyClick(speed, Qt::Key_End);
    EXPECT_EQ(board_.Value(ids::kEffectSpeedBar), 5);
    EXPECT_TRUE(events_.HasControl(ids::kEffectSpeedBar, ControlEvent::Changed));
}

TEST_F(QtUiTest, ProgramChangesReachTheWidgetsWithoutEvents) {
    for (int i = 0; i < 6; ++i) {
        board_.SetItemText(ids::kModeList, i,
                           std::string(BuiltinText("ac" + std::to_string(15 + i))));
    }
    board_.SetValue(ids::kModeList, 4);
    board_.SetValue(ids::ThresholdBarId(5), 40);
    board_.SetValue(ids::kKeyboardToggle, 1);
    board_.SetCaption(ids::kKeyboardToggle, std::string(BuiltinText("ac38")));
    board_.SetCaption(ids::kUsbStatusText, std::string(texts::kUsbOn));
    board_.SetTextColor(ids::kUsbStatusText, Rgb(0, 128, 0));
    board_.SetTooltip(ids::kModeList, std::string(BuiltinText("ac14")));
    board_.AddItem(ids::kPresetList, "Default");
    board_.AddItem(ids::kPresetList, "Party & <Co>");
    board_.SetValue(ids::kPresetList, 1);
    // The worker changes thresholds from its own thread.
    std::thread worker([this] {
        for (int n = 1; n <= 18; ++n) {
            board_.SetValue(ids::ThresholdBarId(n), n);
        }
    });
    worker.join();
    Settle();

    auto* mode = Widget<QComboBox>(ids::kModeList);
    EXPECT_EQ(mode->currentIndex(), 4);
    EXPECT_EQ(mode->currentText(), QStringLiteral("Уровень 1"));
    EXPECT_EQ(mode->itemText(0), QStringLiteral("Нету"));
    EXPECT_EQ(mode->toolTip(), QStringLiteral("Режим"));
    for (int n = 1; n <= 18; ++n) {
        EXPECT_EQ(Widget<QScrollBar>(ids::ThresholdBarId(n))->value(), n);
    }
    EXPECT_TRUE(Widget<QPushButton>(ids::kKeyboardToggle)->isChecked());
    EXPECT_EQ(Widget<QPushButton>(ids::kKeyboardToggle)->text(), QStringLiteral("Клава"));
    EXPECT_EQ(Widget<QLabel>(ids::kUsbStatusText)->text(), QStringLiteral("USBON"));
    EXPECT_EQ(Widget<QLabel>(ids::kUsbStatusText)->palette().color(QPalette::WindowText),
              QColor(0, 128, 0));
    EXPECT_EQ(Widget<QComboBox>(ids::kPresetList)->currentText(), QStringLiteral("Party & <Co>"));

    // Emptying a list takes its selection too.
    board_.ClearItems(ids::kPresetList);
    Settle();
    EXPECT_EQ(Widget<QComboBox>(ids::kPresetList)->count(), 0);
    EXPECT_EQ(Widget<QComboBox>(ids::kPresetList)->currentIndex(), -1);
    EXPECT_TRUE(events_.events.empty()) << "a change by the program raised an event";
}

TEST_F(QtUiTest, UserActionsWriteTheBoardAndReportTheirEvents) {
    ShowAndWait();
    QTest::mouseClick(Widget(ids::kExpandButton), Qt::LeftButton);
    EXPECT_TRUE(events_.HasControl(ids::kExpandButton, ControlEvent::Clicked));

    QTest::mouseClick(Widget(ids::kInvertToggle), Qt::LeftButton);
    EXPECT_EQ(board_.Value(ids::kInvertToggle), 1);
    QTest::mouseClick(Widget(ids::kInvertToggle), Qt::LeftButton);
    EXPECT_EQ(board_.Value(ids::kInvertToggle), 0);
    EXPECT_EQ(events_.Count(Event::Control, ids::kInvertToggle), 2);

    QTest::mouseClick(Widget(ids::kAutostartAddButton), Qt::LeftButton);
    EXPECT_TRUE(events_.HasControl(ids::kAutostartAddButton, ControlEvent::Clicked));

    board_.SetValue(ids::kModeList, 2);
    Settle();
    events_.events.clear();
    QTest::keyClick(Widget(ids::kModeList), Qt::Key_Down);
    EXPECT_EQ(board_.Value(ids::kModeList), 3);
    EXPECT_TRUE(events_.HasControl(ids::kModeList, ControlEvent::Changed));

    // Opening the list and closing it without a new choice still tells the program.
    auto* routes = Widget<QComboBox>(ids::RouteListId(2));
    routes->showPopup();
    Settle();
    routes->hidePopup();
    ASSERT_TRUE(
        WaitFor([&] { return events_.HasControl(ids::RouteListId(2), ControlEvent::ListClosed); }));

    QTest::mouseClick(Widget(ids::IndicatorId(7)), Qt::RightButton);
    EXPECT_TRUE(events_.HasControl(ids::IndicatorId(7), ControlEvent::RightClick));
    events_.events.clear();
    QTest::mouseClick(Widget(ids::IndicatorId(7)), Qt::LeftButton);
    EXPECT_EQ(events_.Count(Event::Control), 0);
}

TEST_F(QtUiTest, IndicatorsShowTheirPictures) {
    ShowAndWait();
    canvas_.colors.lamps[3] = Rgb(10, 20, 250);
    canvas_.DrawLamp(3, 1);
    float levels[19] = {};
    levels[2] = 30.0f;
    canvas_.current_band = 2;
    canvas_.DrawBandBar(levels);
    ASSERT_TRUE(WaitFor([&] {
        const QImage shot = Widget(ids::IndicatorId(3))->grab().toImage();
        return shot.pixelColor(4, 10) == QColor(10, 20, 250);
    }));
    const QImage three = Widget(ids::IndicatorId(3))->grab().toImage();
    EXPECT_EQ(three.pixelColor(4, 60), QColor(0, 255, 0));  // full bar
    const QImage four = Widget(ids::IndicatorId(4))->grab().toImage();
    EXPECT_NE(four.pixelColor(4, 10), QColor(10, 20, 250));  // only indicator 3 was shown
}

TEST_F(QtUiTest, WindowEventsAndWidthKeepTheOuterCorner) {
    ui_->PlaceMain(Point{100, 50});
    ShowAndWait();
    EXPECT_TRUE(ui_->MainVisible());
    const Point before = ui_->MainPosition();
    EXPECT_EQ(events_.Count(Event::Move), 0) << "showing at the placed corner is no move";

    ui_->SetMainClientWidth(kWideWidth);
    Settle();
    EXPECT_EQ(ui_->MainClientWidth(), 340);
    EXPECT_EQ(ui_->MainWindow()->size(), QSize(340, 285));
    EXPECT_EQ(ui_->MainPosition().x, before.x);
    EXPECT_EQ(ui_->MainPosition().y, before.y);
    EXPECT_TRUE(Widget(ids::kLanguageList)->isVisibleTo(ui_->MainWindow()));
    ui_->SetMainClientWidth(kNarrowWidth);
    Settle();
    EXPECT_EQ(ui_->MainWindow()->size(), QSize(180, 285));
    EXPECT_EQ(ui_->MainPosition().x, before.x);

    ui_->MainWindow()->move(200, 120);
    ASSERT_TRUE(WaitFor([&] { return events_.Count(Event::Move) > 0; }));
    EXPECT_EQ(events_.events.back().x, ui_->MainPosition().x);
    EXPECT_EQ(events_.events.back().y, ui_->MainPosition().y);

    ui_->MainWindow()->close();
    EXPECT_EQ(events_.Count(Event::Close), 1);
    EXPECT_TRUE(ui_->MainVisible()) << "the program decides about a close request";

    ui_->MainWindow()->showMinimized();
    ASSERT_TRUE(WaitFor([&] { return events_.Count(Event::Minimize) == 1; }));
    ui_->HideMain();
    EXPECT_FALSE(ui_->MainVisible());
    ui_->ShowMain();
    EXPECT_TRUE(ui_->MainVisible());
    EXPECT_FALSE(ui_->MainWindow()->isMinimized());
}

TEST_F(QtUiTest, TrayIconReportsPressesAndTheMenuItsItems) {
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        << "trayer did not come up";
    EXPECT_TRUE(ui_->TrayAvailable());
    ui_->ShowTrayIcon();
    QSystemTrayIcon* tray = ui_->TrayIcon();
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Orbilux"));
    ASSERT_TRUE(WaitFor([&] { return tray->geometry().width() > 0; }, 10000))
        << "the icon was not embedded";
    // Qt does not know where an embedded icon went; trayer's panel holds only this one.
    auto click = [](int button) {
        const std::string command = "DISPLAY=" + std::string(getenv("DISPLAY")) +
                                    " xdotool search --sync --name '^panel$' mousemove --window"
                                    " %1 12 12 click " +
                                    std::to_string(button);
        return system(command.c_str());
    };
    // Right after embedding, the tray host may still be mapping the icon under a loaded machine,
    // so a click that is lost then is made again (a few times at most).
    auto click_until = [&](int button, int events) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (click(button) != 0) {
                return false;
            }
            if (WaitFor([&] { return events_.Count(Event::Tray) >= events; }, 2000)) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(click_until(1, 1));
    EXPECT_EQ(events_.events.back().press, TrayPress::Left);
    ASSERT_TRUE(click_until(3, 2));
    EXPECT_EQ(events_.events.back().press, TrayPress::Right);
    EXPECT_FALSE(ui_->Menu()->isVisible()) << "the program opens the menu, not Qt";

    ui_->PopupMenu();
    ASSERT_TRUE(WaitFor([&] { return ui_->Menu()->isVisible(); }));
    QStringList texts;
    for (QAction* a : ui_->Menu()->actions()) {
        if (a->isVisible()) {  // the sound-input submenu only once an input is attached
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
    }
    EXPECT_EQ(texts, (QStringList{"Развернуть", "Свернуть", "Справка", "О программе",
                                  "Сетевые светильники…", "-", "Выход"}));
    QMenu* help = ui_->Menu()->actions()[2]->menu();
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->actions().size(), 3);
    EXPECT_EQ(help->actions()[1]->text(), QStringLiteral("Схема LPT-светомузыки"));

    QAction* exit_item = ui_->Menu()->actions().back();
    QTest::mouseClick(ui_->Menu(), Qt::LeftButton, {},
                      ui_->Menu()->actionGeometry(exit_item).center());
    ASSERT_TRUE(WaitFor([&] { return events_.Count(Event::Menu, ids::kMenuExit) == 1; }));
    help->actions()[2]->trigger();
    EXPECT_EQ(events_.Count(Event::Menu, ids::kMenuHistory), 1);
}

QStringList ActionTexts(QMenu* menu, QList<bool>* checked = nullptr) {
    QStringList texts;
    for (QAction* a : menu->actions()) {
        texts << a->text();
        if (checked != nullptr) {
            *checked << a->isChecked();
        }
    }
    return texts;
}

TEST_F(QtUiTest, SoundSubmenuListsTheSourcesFollowsThemAndReportsTheChoice) {
    test::FakeSoundInput input;
    input.SetSources({{"a.monitor", "Monitor of A & Co"}, {"b.monitor", "Monitor of B"}});
    std::vector<std::string> chosen;
    ui_->SetSoundInput(&input, [&](const std::string& name) {
        chosen.push_back(name);
        input.Choose(name);
    });
    QMenu* sound = ui_->SoundInputMenu();
    // After About, before the network item, the lights-in-step item (hidden until the program
    // gives it its control), the remote's item (hidden likewise), the separator and Exit.
    const QList<QAction*> top = ui_->Menu()->actions();
    ASSERT_EQ(top.size(), 10);
    EXPECT_EQ(top[3]->text(), QStringLiteral("О программе"));
    EXPECT_EQ(top[4]->menu(), sound);
    EXPECT_TRUE(top[4]->isVisible());
    EXPECT_EQ(top[4]->text(), QStringLiteral("Вход звука"));
    EXPECT_EQ(top[5]->text(), QStringLiteral("Сетевые светильники…"));
    EXPECT_EQ(top[6]->data().toInt(), ids::kMenuLightsInStep);
    EXPECT_FALSE(top[6]->isVisible());
    EXPECT_EQ(top[7]->data().toInt(), ids::kMenuRemote);
    EXPECT_FALSE(top[7]->isVisible());
    EXPECT_TRUE(top[8]->isSeparator());

    QList<bool> checked;
    EXPECT_EQ(ActionTexts(sound, &checked),
              (QStringList{"По умолчанию", "Monitor of A && Co", "Monitor of B"}));
    EXPECT_EQ(checked, (QList<bool>{true, false, false}));  // nothing chosen: the default

    sound->actions()[2]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"b.monitor"}));
    ASSERT_TRUE(
        WaitFor([&] { return sound->actions().size() == 3 && sound->actions()[2]->isChecked(); }));

    // A source that appears while the menu is open, reported from the input's own thread.
    std::thread([&] {
        input.SetSources({{"a.monitor", "Monitor of A & Co"},
                          {"b.monitor", "Monitor of B"},
                          {"usb", "USB Mic"}});
    }).join();
    ASSERT_TRUE(WaitFor([&] { return sound->actions().size() == 4; }));
    EXPECT_EQ(sound->actions()[3]->text(), QStringLiteral("USB Mic"));

    // The chosen source unplugged: still shown, checked, so the menu says what is waited for.
    input.SetSources({{"a.monitor", "Monitor of A & Co"}});
    ASSERT_TRUE(WaitFor([&] { return sound->actions().size() == 3; }));
    checked.clear();
    EXPECT_EQ(ActionTexts(sound, &checked),
              (QStringList{"По умолчанию", "Monitor of A && Co", "b.monitor"}));
    EXPECT_EQ(checked, (QList<bool>{false, false, true}));

    sound->actions()[0]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"b.monitor", ""}));
}

TEST_F(QtUiTest, AnOpenSoundSubmenuIsLeftAsItIsAndBroughtInLineAsItCloses) {
    test::FakeSoundInput input;
    input.SetSources({{"a.monitor", "Monitor of A"}});
    ui_->SetSoundInput(&input, [](const std::string&) {});
    QMenu* sound = ui_->SoundInputMenu();
    const QList<QAction*> before = sound->actions();
    ASSERT_EQ(before.size(), 2);
    // A tray host's open popup does not follow a change (waybar) or closes at one (GNOME).
    Q_EMIT sound->aboutToShow();
    input.SetSources({{"a.monitor", "Monitor of A (muted)"}, {"usb", "USB Mic"}});
    Settle();
    EXPECT_EQ(sound->actions(), before);
    EXPECT_EQ(ActionTexts(sound), (QStringList{"По умолчанию", "Monitor of A"}));
    Q_EMIT sound->aboutToHide();
    ASSERT_TRUE(WaitFor([&] { return sound->actions().size() == 3; }));
    EXPECT_EQ(sound->actions().mid(0, 2), before);
    EXPECT_EQ(ActionTexts(sound), (QStringList{"По умолчанию", "Monitor of A (muted)", "USB Mic"}));
    // Closed, it follows the input at once again.
    input.SetSources({{"usb", "USB Mic"}});
    ASSERT_TRUE(WaitFor([&] { return sound->actions().size() == 2; }));
}

TEST_F(QtUiTest, TrayTooltipNamesTheSourceAndWhetherSoundComesIn) {
    test::FakeSoundInput input;
    input.SetState(SoundInputState::Silent, "Monitor of B");
    ui_->SetSoundInput(&input, [](const std::string&) {});
    EXPECT_EQ(ui_->TrayIcon()->toolTip(), QStringLiteral("Orbilux\nMonitor of B: нет звука"));
    input.SetState(SoundInputState::Sound, "Monitor of B");
    EXPECT_TRUE(WaitFor([&] {
        return ui_->TrayIcon()->toolTip() == QStringLiteral("Orbilux\nMonitor of B: звук есть");
    }));
    input.SetState(SoundInputState::NoServer, "");
    EXPECT_TRUE(WaitFor([&] {
        return ui_->TrayIcon()->toolTip() == QStringLiteral("Orbilux\nПо умолчанию: нет звука");
    }));
}

TEST_F(QtUiTest, ReplayedFileIsTheOneItemAndCannotBeSwitched) {
    test::FakeSoundInput input;
    input.SetCanChoose(false);
    input.SetSources({{"/music/song.flac", "song.flac"}});
    input.Choose("/music/song.flac");
    bool called = false;
    ui_->SetSoundInput(&input, [&](const std::string&) { called = true; });
    QMenu* sound = ui_->SoundInputMenu();
    ASSERT_EQ(sound->actions().size(), 1);
    EXPECT_EQ(sound->actions()[0]->text(), QStringLiteral("song.flac"));
    EXPECT_TRUE(sound->actions()[0]->isChecked());
    sound->actions()[0]->trigger();
    EXPECT_FALSE(called);
}

TEST_F(QtUiTest, RefreshesOfTheSoundSubmenuLeaveNothingBehind) {
    test::FakeSoundInput input;
    input.SetSources({{"a.monitor", "Monitor of A"}, {"b.monitor", "Monitor of B"}});
    ui_->SetSoundInput(&input, [&](const std::string& name) { input.Choose(name); });
    QMenu* sound = ui_->SoundInputMenu();
    Settle();
    const qsizetype children = sound->children().size();
    // Every source event (a volume change too) and every opening of the menu refreshes it.
    for (int i = 0; i < 200; ++i) {
        input.SetSources({{"a.monitor", "Monitor of A"},
                          {"b.monitor", i % 2 == 0 ? "Monitor of B" : "Monitor of B (muted)"}});
        Q_EMIT sound->aboutToShow();
    }
    Settle();
    EXPECT_EQ(sound->children().size(), children);
    // The items still choose one source at a time.
    ASSERT_EQ(sound->actions().size(), 3);
    sound->actions()[1]->trigger();
    ASSERT_TRUE(WaitFor([&] { return sound->actions()[1]->isChecked(); }));
    QList<bool> checked;
    ActionTexts(sound, &checked);
    EXPECT_EQ(checked, (QList<bool>{false, true, false}));
}

TEST_F(QtUiTest, MenuTextsFollowTheLanguage) {
    // A rebuilt menu takes the texts the program gives it then, '&' shown as itself.
    QtUi ui(board_, canvas_, events_, RealFiles(), [] {
        MenuTexts t = BuiltinMenuTexts();
        t.exit = "Quit & go";
        t.help = "Help";
        return t;
    });
    EXPECT_EQ(ui.Menu()->actions().back()->text(), QStringLiteral("Quit && go"));
    EXPECT_EQ(ui.Menu()->actions()[2]->text(), QStringLiteral("Help"));
}

TEST_F(QtUiTest, UsbPollTimerTicksEveryHalfSecond) {
    ui_->StartUsbPollTimer();
    ASSERT_TRUE(
        WaitFor([&] { return events_.Count(Event::Timer, ids::kUsbPollTimer) >= 2; }, 3000));
    ui_->StopUsbPollTimer();
}

class InfoWindowTest : public QtUiTest {
  protected:
    void SetUp() override {
        QtUiTest::SetUp();
        char tmpl[] = "/tmp/orbilux-info-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        old_cwd_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder_)));
    }
    void TearDown() override {
        QDir::setCurrent(old_cwd_);
        std::filesystem::remove_all(folder_);
        QtUiTest::TearDown();
    }
    int CountTopLevels(const QString& name) {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            n += w->objectName() == name ? 1 : 0;
        }
        return n;
    }
    std::string folder_;
    QString old_cwd_;
};

TEST_F(InfoWindowTest, OneWindowOfAKindWithItsTextPictureAndOkButton) {
    std::ofstream("Russian_spravka.rtf")
        << "{\\rtf1\\ansi\\ansicpg1251{\\b \\'cd\\'e0\\'f1\\'f2\\'f0\\'ee\\'e9\\'ea\\'e8}\\par "
           "line two}";
    const std::string title(BuiltinText("ac52"));
    ui_->OpenInfoWindow(ids::kHelpWindow, title, "Russian_spravka.rtf");
    ui_->OpenInfoWindow(ids::kHelpWindow, title, "Russian_spravka.rtf");
    Settle();
    EXPECT_EQ(CountTopLevels("info-window-2"), 1);
    QWidget* window = ui_->InfoWindowWidget(ids::kHelpWindow);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Настройки"));
    EXPECT_EQ(window->size(), QSize(500, 347));
    // Title and close, nothing else.
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE((window->geometry().center() - screen.center()).manhattanLength(), 4);

    auto* view = window->findChild<QTextBrowser*>(QStringLiteral("control-72"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->geometry(), QRect(172, 6, 322, 335));
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Настройки\nline two"));
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);

    auto* picture = window->findChild<QLabel*>(QStringLiteral("info-picture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pos(), QPoint(6, 6));
    EXPECT_EQ(picture->pixmap().size(), QSize(160, 305));

    auto* ok = window->findChild<QPushButton*>(QStringLiteral("control-73"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->geometry(), QRect(46, 317, 80, 24));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(events_.HasControl(ids::kHelpOk, ControlEvent::Clicked));
    ui_->CloseInfoWindow(ids::kHelpWindow);
    Settle();
    EXPECT_EQ(CountTopLevels("info-window-2"), 0);
    EXPECT_EQ(ui_->InfoWindowWidget(ids::kHelpWindow), nullptr);
}

// A help text that is a FIFO is refused, not waited on: the window opens with an empty view.
TEST_F(InfoWindowTest, TextThatIsAFifoShowsAnEmptyView) {
    ASSERT_EQ(mkfifo("Fifo_spravka.rtf", 0600), 0);
    ui_->OpenInfoWindow(ids::kHelpWindow, "x", "Fifo_spravka.rtf");
    Settle();
    QWidget* help = ui_->InfoWindowWidget(ids::kHelpWindow);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->findChild<QTextBrowser*>()->toPlainText().isEmpty());
}

TEST_F(InfoWindowTest, MissingTextAndTheWiringWindow) {
    ui_->OpenInfoWindow(ids::kAuthorsWindow, "x", "Nowhere_avtori.rtf");
    ui_->OpenInfoWindow(ids::kWiringWindow, std::string(BuiltinText("ac54")), "");
    Settle();
    QWidget* authors = ui_->InfoWindowWidget(ids::kAuthorsWindow);
    ASSERT_NE(authors, nullptr);
    EXPECT_TRUE(authors->findChild<QTextBrowser*>()->toPlainText().isEmpty());
    // Each window keeps its own picture.
    EXPECT_EQ(authors->findChild<QLabel*>("info-picture")->pixmap().size(), QSize(160, 305));

    QWidget* wiring = ui_->InfoWindowWidget(ids::kWiringWindow);
    ASSERT_NE(wiring, nullptr);
    EXPECT_EQ(wiring->size(), QSize(332, 644));
    EXPECT_EQ(wiring->findChild<QTextBrowser*>(), nullptr);
    EXPECT_EQ(wiring->findChild<QLabel*>("info-picture")->pixmap().size(), QSize(320, 602));
    EXPECT_EQ(wiring->findChild<QPushButton*>("control-85")->geometry(), QRect(246, 614, 80, 24));
    // A close from the window manager does what OK does.
    wiring->close();
    EXPECT_TRUE(events_.HasControl(ids::kWiringOk, ControlEvent::Clicked));
}

TEST(RtfInQt, TheViewShowsWhatTheFileSays) {
    struct Case {
        const char* rtf;
        QString plain;
        int blocks;
    };
    const Case cases[] = {
        {R"({\rtf1 a\par\par b})", QStringLiteral("a\n\nb"), 3},
        {R"({\rtf1 a\line b\par c})", QStringLiteral("a\nb\nc"), 2},
        {R"({\rtf1 a\tab b  c})", QStringLiteral("a\tb  c"), 1},
        {R"({\rtf1 <&>\'e6})", QStringLiteral("<&>ж"), 1},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        doc.setHtml(QString::fromStdString(RtfToHtml(c.rtf)));
        EXPECT_EQ(doc.toPlainText(), c.plain) << c.rtf;
        EXPECT_EQ(doc.blockCount(), c.blocks) << c.rtf;
    }
    QTextDocument doc;
    doc.setHtml(QString::fromStdString(
        RtfToHtml(R"({\rtf1{\colortbl;\red200\green10\blue20;}x{\cf1\i\fs30 y}})")));
    QTextCursor cursor(&doc);
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(200, 10, 20));
    EXPECT_TRUE(cursor.charFormat().fontItalic());
    EXPECT_EQ(cursor.charFormat().fontPointSize(), 15.0);
    cursor.setPosition(1);
    EXPECT_FALSE(cursor.charFormat().fontItalic());
}

TEST(QtFileFilter, PairsBecomeQtFilters) {
    const std::string builtin =
        "\xD4\xE0\xE9\xEB\xFB \xFD\xF4\xF4\xE5\xEA\xF2\xEE\xE2 (*.sdu)|*.sdu";
    // Each pattern once, whether the description names it or not.
    EXPECT_EQ(QtUi::QtFileFilter(builtin), QStringLiteral("Файлы эффектов (*.sdu)"));
    EXPECT_EQ(QtUi::QtFileFilter("Effect files (*.sdu)|*.sdu"),
              QStringLiteral("Effect files (*.sdu)"));
    EXPECT_EQ(QtUi::QtFileFilter("A (*.a *.b)|*.a;*.b"), QStringLiteral("A (*.a *.b)"));
    EXPECT_EQ(QtUi::QtFileFilter("A|*.a;*.b|B|*.c"), QStringLiteral("A (*.a *.b);;B (*.c)"));
    EXPECT_EQ(QtUi::QtFileFilter("odd|*.x|tail"), QStringLiteral("odd (*.x)"));
    // A description that names other patterns than it filters says which it filters.
    EXPECT_EQ(QtUi::QtFileFilter("Old (*.old)|*.sdu"), QStringLiteral("Old (*.old) (*.sdu)"));
}

TEST_F(QtUiTest, ErrorBoxWaitsForTheUser) {
    std::atomic<bool> returned{false};
    bool returned_while_open = true;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    // The box runs its own event loop; this timer plays the user inside it.
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                icon = box->icon();
                text = box->text();
                returned_while_open = returned.load();
                box->accept();
                user.stop();
            }
        }
    });
    user.start();
    ui_->ShowError(std::string(BuiltinText("ac12")), "line one\r\nline two");
    returned = true;
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(text, QStringLiteral("line one\nline two"));
    EXPECT_FALSE(returned_while_open) << "ShowError returned before the box was closed";
}

TEST_F(QtUiTest, WithoutATrayMinimisingLeavesTheWindowToTheWindowManager) {
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    ui_->ShowTrayIcon();  // as the program does at start
    // Hidden while the tray host goes away: the window comes back, or nothing could reach it.
    ui_->StartUsbPollTimer();
    ASSERT_TRUE(WaitFor([&] { return events_.Count(Event::Timer) >= 1; }, 3000));
    g_session->StopTray();
    EXPECT_TRUE(WaitFor([&] { return ui_->MainVisible(); }, 5000))
        << "the window stayed hidden when the notification area went away";
    ui_->StopUsbPollTimer();
    ASSERT_FALSE(ui_->TrayAvailable());
    ShowAndWait();

    // Minimising is the window manager's business now; the program is not asked to hide.
    ui_->MainWindow()->showMinimized();
    QTest::qWait(300);
    Settle();
    EXPECT_EQ(events_.Count(Event::Minimize), 0);
    EXPECT_TRUE(ui_->MainWindow()->isVisible());
    ui_->ShowMain();
    EXPECT_FALSE(ui_->MainWindow()->isMinimized());

    // With a tray again, minimising hides through the program as before.
    ASSERT_TRUE(g_session->StartTray());
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    ui_->MainWindow()->showMinimized();
    EXPECT_TRUE(WaitFor([&] { return events_.Count(Event::Minimize) == 1; }));
}

// The texts of the notes shown beside the tray icon (Qt's own balloon on a tray without a
// notification server, as under trayer here).
QStringList VisibleTrayNotes() {
    QStringList notes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && QLatin1String(w->metaObject()->className()) == "QBalloonTip") {
            for (const QLabel* label : w->findChildren<QLabel*>()) {
                notes << label->text();
            }
        }
    }
    return notes;
}

void CloseTrayNotes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (QLatin1String(w->metaObject()->className()) == "QBalloonTip") {
            w->close();
        }
    }
    Settle();
}

// As at start: the note asked for right after the icon, before the tray has placed it.
TEST_F(QtUiTest, TheFirstNotePointsAtTheIconWhereTheTrayPutIt) {
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    ui_->ShowTrayIcon();
    ui_->ShowAtStart(std::string(BuiltinText("ac95")));
    ASSERT_TRUE(WaitFor([&] { return !VisibleTrayNotes().isEmpty(); }, 5000));
    QTest::qWait(300);
    const QRect icon = ui_->TrayIcon()->geometry();
    ASSERT_TRUE(icon.isValid());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && QLatin1String(w->metaObject()->className()) == "QBalloonTip") {
            // Its arrow's tip touches the icon: the balloon's edge is at the icon.
            EXPECT_TRUE(w->geometry().adjusted(-8, -8, 8, 8).intersects(icon))
                << "balloon at " << w->x() << "," << w->y() << " " << w->width() << "x"
                << w->height() << "; icon at " << icon.x() << "," << icon.y();
        }
    }
    CloseTrayNotes();
}

TEST_F(QtUiTest, AtStartTheFirstNoteComesFromTheIconAndWithoutATrayTheWindowShows) {
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    ui_->ShowTrayIcon();
    ASSERT_TRUE(WaitFor([&] { return ui_->TrayIcon()->geometry().isValid(); }, 5000));
    const QString note = FromCp1251(BuiltinText("ac95"));

    // A later start: nothing but the icon.
    ui_->ShowAtStart("");
    QTest::qWait(300);
    EXPECT_TRUE(VisibleTrayNotes().isEmpty());
    EXPECT_FALSE(ui_->MainVisible());

    // The first start: one note, titled with the program's name, the window still hidden.
    ui_->ShowAtStart(std::string(BuiltinText("ac95")));
    ASSERT_TRUE(WaitFor([&] { return !VisibleTrayNotes().isEmpty(); }, 3000));
    EXPECT_TRUE(VisibleTrayNotes().contains(note)) << VisibleTrayNotes().join('|').toStdString();
    EXPECT_TRUE(VisibleTrayNotes().contains(QStringLiteral("Orbilux")));
    EXPECT_FALSE(ui_->MainVisible());
    CloseTrayNotes();

    // Without a notification area the window is the way in, first start or not: no note.
    g_session->StopTray();
    ASSERT_TRUE(WaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    ui_->ShowAtStart(std::string(BuiltinText("ac95")));
    EXPECT_TRUE(WaitFor([&] { return ui_->MainVisible(); }, 3000));
    QTest::qWait(300);
    EXPECT_TRUE(VisibleTrayNotes().isEmpty());
    ASSERT_TRUE(g_session->StartTray());
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
}

TEST_F(QtUiTest, HiddenBehindTheIconTheWidgetsCatchUpOnlyWhenShown) {
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    ui_->ShowTrayIcon();
    ui_->ShowAtStart("");
    ASSERT_FALSE(ui_->MainVisible());
    // Changes from the worker while hidden queue nothing for the user-interface thread.
    std::thread worker([&] {
        for (int n = 1; n <= 18; ++n) {
            board_.SetValue(ids::ThresholdBarId(n), 10 + n);
        }
        board_.SetValue(ids::kModeList, 2);
    });
    worker.join();
    Settle();
    EXPECT_NE(Widget<QScrollBar>(ids::ThresholdBarId(3))->value(), 13);
    EXPECT_NE(Widget<QComboBox>(ids::kModeList)->currentIndex(), 2);
    // Shown, every widget holds the board's state before the first paint.
    ui_->ShowMain();
    for (int n = 1; n <= 18; ++n) {
        EXPECT_EQ(Widget<QScrollBar>(ids::ThresholdBarId(n))->value(), 10 + n) << n;
    }
    EXPECT_EQ(Widget<QComboBox>(ids::kModeList)->currentIndex(), 2);
    // While shown, changes flow as before; hidden again, they are held again.
    board_.SetValue(ids::ThresholdBarId(1), 7);
    Settle();
    EXPECT_EQ(Widget<QScrollBar>(ids::ThresholdBarId(1))->value(), 7);
    ui_->HideMain();
    board_.SetValue(ids::ThresholdBarId(1), 9);
    Settle();
    EXPECT_EQ(Widget<QScrollBar>(ids::ThresholdBarId(1))->value(), 7);
    ui_->ShowMain();
    EXPECT_EQ(Widget<QScrollBar>(ids::ThresholdBarId(1))->value(), 9);
}

TEST_F(QtUiTest, TogglesShowThePressedStateAtAGlance) {
    ShowAndWait();
    for (int id : {ids::kLptToggle, ids::kInvertToggle, ids::kKeyboardToggle}) {
        auto* button = Widget<QPushButton>(id);
        ASSERT_NE(button, nullptr) << id;
        const QRect place = button->geometry();
        const QColor released = FaceColour(button);
        // Pressed by the program (a stored switch) and by the user look the same, and plainly
        // unlike released.
        board_.SetValue(id, 1);
        Settle();
        ASSERT_TRUE(button->isChecked()) << id;
        const QColor pressed = FaceColour(button);
        EXPECT_GT(ColourDistance(pressed, released), 120)
            << id << ": " << pressed.name().toStdString() << " vs "
            << released.name().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_FALSE(button->isChecked()) << id;
        EXPECT_LT(ColourDistance(FaceColour(button), released), 10) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_LT(ColourDistance(FaceColour(button), pressed), 10) << id;
        EXPECT_EQ(board_.Value(id), 1);
        EXPECT_EQ(button->geometry(), place) << id;
    }
}

TEST_F(QtUiTest, OneChoiceShowsEachErrorBoxOnce) {
    board_.AddItem(ids::kEffectList, "broken");
    board_.AddItem(ids::kEffectList, "also broken");
    board_.SetValue(ids::kEffectList, 0);
    // Like the program's effect handler: every event of the list loads the effect, which fails.
    events_.handler = [this](int id, ControlEvent) {
        if (id == ids::kEffectList) {
            ui_->ShowError("Error!", "File (*.sdu) not read");
        }
    };
    ShowAndWait();
    DialogUser<QMessageBox> user([](QMessageBox* box) { box->accept(); });
    auto* list = Widget<QComboBox>(ids::kEffectList);
    auto list_events = [&] { return events_.Count(Event::Control, ids::kEffectList); };

    // A choice from the open list: two handler runs, one box.
    list->showPopup();
    Settle();
    QTest::keyClick(list->view(), Qt::Key_Down);
    QTest::keyClick(list->view(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return list_events() == 2 && user.seen >= 1; }));
    QTest::qWait(200);
    Settle();
    EXPECT_TRUE(events_.HasControl(ids::kEffectList, ControlEvent::Changed));
    EXPECT_TRUE(events_.HasControl(ids::kEffectList, ControlEvent::ListClosed));
    EXPECT_EQ(user.seen, 1);

    // Opening and closing it without a choice is an action of its own; so is a choice made
    // with the keyboard on the closed list, and so is the next open and close.
    list->showPopup();
    Settle();
    list->hidePopup();
    ASSERT_TRUE(WaitFor([&] { return list_events() == 3 && user.seen >= 2; }));
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_TRUE(WaitFor([&] { return list_events() == 4 && user.seen >= 3; }));
    list->showPopup();
    Settle();
    list->hidePopup();
    ASSERT_TRUE(WaitFor([&] { return list_events() == 5 && user.seen >= 4; }));
    QTest::qWait(200);
    EXPECT_EQ(user.seen, 4);
}

TEST_F(QtUiTest, ToolkitDialogsSpeakTheChosenLanguageAndNameEachPatternOnce) {
    for (const char* l : {"Russian", "English"}) {
        board_.AddItem(ids::kLanguageList, l);
    }
    struct Case {
        int language;
        QString cancel;
        QString filter;
        QString colour_title;
    };
    const Case cases[] = {
        {0, QStringLiteral("Отмена"), QStringLiteral("Файлы эффектов (*.sdu)"),
         QStringLiteral("Выбор цвета")},
        {1, QStringLiteral("Cancel"), QStringLiteral("Effect files (*.sdu)"),
         QStringLiteral("Select Color")},
        {0, QStringLiteral("Отмена"), QStringLiteral("Файлы эффектов (*.sdu)"),
         QStringLiteral("Выбор цвета")},
    };
    const std::string russian_filter =
        "\xD4\xE0\xE9\xEB\xFB \xFD\xF4\xF4\xE5\xEA\xF2\xEE\xE2 (*.sdu)|*.sdu";
    for (const Case& c : cases) {
        board_.SetValue(ids::kLanguageList, c.language);
        ui_->RebuildMenu();  // what the program does after each language change
        QString cancel;
        QString filter;
        DialogUser<QFileDialog> files([&](QFileDialog* d) {
            const auto* box = d->findChild<QDialogButtonBox*>();
            if (box != nullptr && box->button(QDialogButtonBox::Cancel) != nullptr) {
                cancel = box->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
            }
            filter = d->selectedNameFilter();
            const auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            if (types != nullptr) {
                filter = types->currentText();
            }
            d->reject();
        });
        EXPECT_FALSE(
            ui_->OpenFile("x", c.language == 0 ? russian_filter : "Effect files (*.sdu)|*.sdu"));
        EXPECT_EQ(cancel, c.cancel);
        EXPECT_EQ(filter, c.filter);
        QString colour_title;
        DialogUser<QColorDialog> colours([&](QColorDialog* d) {
            colour_title = d->windowTitle();
            d->reject();
        });
        EXPECT_FALSE(ui_->PickColor(255));
        EXPECT_EQ(colour_title, c.colour_title);
    }
    EXPECT_EQ(QtUi::QtLocaleName(""), QStringLiteral("ru"));  // the built-in texts
    EXPECT_EQ(QtUi::QtLocaleName("german").left(2), QStringLiteral("de"));
    EXPECT_EQ(QtUi::QtLocaleName("My own"), QString());
}

TEST_F(QtUiTest, ShippedEffectNamesFitTheList) {
    const char* data = getenv("ORBILUX_DATA_DIR");
    ASSERT_NE(data, nullptr);
    ShowAndWait();
    auto* list = Widget<QComboBox>(ids::kEffectList);
    for (const char* language : {"Russian", "English"}) {
        ASSERT_TRUE(
            LoadEffectNames(RealFiles(), std::string(data) + "/effect.sdu", language, board_));
        Settle();
        ASSERT_GT(list->count(), 10) << language;
        for (int i = 0; i < list->count(); ++i) {
            list->setCurrentIndex(i);
            QStyleOptionComboBox option;
            option.initFrom(list);
            option.currentText = list->currentText();
            // The text gets the edit field less a pixel each side, as the style draws it.
            const int room = list->style()
                                 ->subControlRect(QStyle::CC_ComboBox, &option,
                                                  QStyle::SC_ComboBoxEditField, list)
                                 .width() -
                             2;
            EXPECT_LE(list->fontMetrics().horizontalAdvance(list->currentText()), room)
                << language << ": " << list->currentText().toStdString();
        }
    }
}

TEST(FitOnScreens, AWindowOffEveryScreenComesWhollyOntoTheNearest) {
    const QList<QRect> one = {QRect(0, 0, 1024, 768)};
    const QList<QRect> two = {QRect(0, 0, 1024, 768), QRect(1024, 0, 1280, 1024)};
    struct Case {
        QRect frame;
        QList<QRect> screens;
        QPoint fitted;
    };
    const Case cases[] = {
        {QRect(100, 50, 182, 306), one, QPoint(100, 50)},     // on screen: stays
        {QRect(3000, 100, 182, 306), one, QPoint(842, 100)},  // a gone monitor to the right
        {QRect(-500, -40, 182, 306), one, QPoint(0, 0)},
        {QRect(900, 700, 182, 306), one, QPoint(842, 462)},    // a corner hangs off
        {QRect(3000, 900, 182, 306), two, QPoint(2122, 718)},  // nearest is the second
        {QRect(1100, 800, 182, 306), two, QPoint(1100, 718)},
        {QRect(10, 10, 2000, 900), one, QPoint(0, 0)},  // larger than the screen
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitOnScreens(c.frame, c.screens), c.fitted) << c.frame.x() << "," << c.frame.y();
    }
}

TEST_F(QtUiTest, AStoredCornerOffTheScreenIsBroughtOnWithoutAMove) {
    ui_->PlaceMain(Point{3000, 100});
    ShowAndWait();
    ASSERT_TRUE(WaitFor([&] { return ui_->MainPosition().x < 1024; }));
    const QRect frame = ui_->MainWindow()->frameGeometry();
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(frame)) << frame.x() << "," << frame.y();
    QTest::qWait(200);
    Settle();
    EXPECT_EQ(events_.Count(Event::Move), 0) << "the program's own placing is no user move";
    // The user's move counts, and the window then stays where the user puts it.
    ui_->MainWindow()->move(950, 600);
    ASSERT_TRUE(WaitFor([&] { return events_.Count(Event::Move) == 1; }));
    QTest::qWait(200);
    EXPECT_EQ(ui_->MainPosition().x, 950);
}

TEST_F(QtUiTest, WithoutAStoredPositionTheWindowOpensCentredNotInTheCorner) {
    ui_->PlaceMain(std::nullopt);
    ShowAndWait();
    const QPoint centre(512, 384);  // the 1024x768 screen's
    ASSERT_TRUE(WaitFor([&] {
        const QPoint at = ui_->MainWindow()->frameGeometry().center();
        return std::abs(at.x() - centre.x()) < 40 && std::abs(at.y() - centre.y()) < 40;
    })) << ui_->MainWindow()->frameGeometry().x()
        << "," << ui_->MainWindow()->frameGeometry().y();
    EXPECT_TRUE(ui_->KnowsMainPosition());  // on X11 its place is stored
}

TEST_F(InfoWindowTest, EscapeAndReturnCloseLikeOk) {
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        events_.events.clear();
        ui_->OpenInfoWindow(ids::kHistoryWindow, "x", "");
        QWidget* window = ui_->InfoWindowWidget(ids::kHistoryWindow);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The focus in the text view, where a reader's keys go.
        window->findChild<QTextBrowser*>()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        EXPECT_TRUE(events_.HasControl(ids::kHistoryOk, ControlEvent::Clicked)) << key;
        ui_->CloseInfoWindow(ids::kHistoryWindow);
        Settle();
    }
}

QColor FromRgb(uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// Distinct colours inside `r` of `image`.
int DistinctColours(const QImage& image, const Rect& r) {
    std::set<QRgb> seen;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            seen.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(seen.size());
}

// The windows as a whole, grabbed as the user sees them: every indicator's picture at its place in
// the main window, narrow and wide; the information windows with their pictures and the shipped
// texts. With ORBILUX_SCREENSHOT_DIR set, the pictures are also saved there for a person.
TEST_F(InfoWindowTest, WholeWindowsShowEveryPartAtItsPlace) {
    const char* shots_env = getenv("ORBILUX_SCREENSHOT_DIR");
    const std::string shots = shots_env != nullptr ? shots_env : "";
    auto keep = [&](const QImage& image, const char* name) {
        if (!shots.empty()) {
            std::filesystem::create_directories(shots);
            EXPECT_TRUE(image.save(QString::fromStdString(shots + "/" + name)));
        }
    };
    for (int i = 0; i < 6; ++i) {
        board_.SetItemText(ids::kModeList, i,
                           std::string(BuiltinText("ac" + std::to_string(15 + i))));
    }
    board_.SetValue(ids::kModeList, 4);
    for (const char* p : {"Default", "Party", "Calm"}) {
        board_.AddItem(ids::kPresetList, p);
    }
    board_.SetValue(ids::kPresetList, 0);
    for (const char* l : {"Russian", "English"}) {
        board_.AddItem(ids::kLanguageList, l);
    }
    board_.SetValue(ids::kLanguageList, 0);
    board_.AddItem(ids::kEffectList, "\xC1\xE5\xE3\xF3\xF9\xE8\xE9 \xEE\xE3\xEE\xED\xFC");
    board_.SetValue(ids::kEffectList, 0);
    board_.SetCaption(ids::kKeyboardToggle, std::string(BuiltinText("ac38")));
    board_.SetCaption(ids::kInvertToggle, std::string(BuiltinText("ac41")));
    for (int pin = 1; pin <= 18; ++pin) {
        board_.SetItemText(ids::RouteListId(pin), 0, std::string(BuiltinText("ac15")));
        board_.SetValue(ids::RouteListId(pin), pin % 3 == 0 ? 0 : pin);
    }
    // Odd channels lit; bar heights of 0 to 60 rows.
    float levels[19] = {};
    for (int n = 1; n <= 18; ++n) {
        canvas_.colors.lamps[static_cast<size_t>(n)] = Rgb(10 * n, 250 - 10 * n, 128);
        canvas_.DrawLamp(n, n % 2);
        levels[n - 1] = static_cast<float>((n * 7) % 31);
        canvas_.current_band = n - 1;
        canvas_.DrawBandBar(levels);
        board_.SetValue(ids::ThresholdBarId(n), 5 + (n * 3) % 30);
    }
    ShowAndWait();
    ui_->RefreshIndicators();
    Settle();
    auto check_indicators = [&](const QImage& window, const char* what) {
        const IndicatorColors& c = canvas_.colors;
        for (int n = 1; n <= 18; ++n) {
            const Rect r = board_.Spec(ids::IndicatorId(n)).rect;
            const uint32_t lamp = c.lamps[static_cast<size_t>(n % 2 == 1 ? n : 0)];
            EXPECT_EQ(window.pixelColor(r.x + 3, r.y + 7), FromRgb(lamp)) << what << " " << n;
            // Row 78 is no grid row: in the bar once it is two rows high.
            const int rows = static_cast<int>(std::nearbyint(2.0f * levels[n - 1]));
            EXPECT_EQ(window.pixelColor(r.x + 3, r.y + 78),
                      FromRgb(rows >= 2 ? c.spectr : c.bk_spectr))
                << what << " " << n;
        }
    };
    const QImage narrow = ui_->MainWindow()->grab().toImage();
    EXPECT_EQ(narrow.size(), QSize(kNarrowWidth, kClientHeight));
    check_indicators(narrow, "narrow");
    keep(narrow, "main-narrow.png");
    ui_->SetMainClientWidth(kWideWidth);
    Settle();
    const QImage wide = ui_->MainWindow()->grab().toImage();
    EXPECT_EQ(wide.size(), QSize(kWideWidth, kClientHeight));
    check_indicators(wide, "wide");
    // The pin lists of the wide part are drawn (text on a field), not left as bare background.
    EXPECT_GT(DistinctColours(wide, board_.Spec(ids::RouteListId(10)).rect), 2);
    keep(wide, "main-wide.png");

    const char* data = getenv("ORBILUX_DATA_DIR");
    ASSERT_NE(data, nullptr) << "CTest gives the shipped data folder";
    const struct {
        int id;
        const char* key;
        const char* file;
        const char* shot;
    } windows[] = {
        {ids::kAuthorsWindow, "ac51", "Russian_avtori.rtf", "info-authors.png"},
        {ids::kHelpWindow, "ac52", "Russian_spravka.rtf", "info-help.png"},
        {ids::kHistoryWindow, "ac53", "English_histori.rtf", "info-history.png"},
        {ids::kWiringWindow, "ac54", "", "info-wiring.png"},
    };
    for (const auto& w : windows) {
        if (w.file[0] != '\0') {
            std::filesystem::copy_file(std::string(data) + "/" + w.file, w.file,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        ui_->OpenInfoWindow(w.id, std::string(BuiltinText(w.key)), w.file);
        Settle();
        QWidget* window = ui_->InfoWindowWidget(w.id);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const InfoWindowLayout& layout = InfoLayout(w.id);
        const QImage shot = window->grab().toImage();
        EXPECT_EQ(shot.size(), QSize(layout.width, layout.height)) << w.shot;
        EXPECT_GT(DistinctColours(shot, layout.picture), 8) << w.shot;
        if (w.file[0] != '\0') {
            auto* view = window->findChild<QTextBrowser*>();
            ASSERT_NE(view, nullptr) << w.shot;
            EXPECT_GT(view->toPlainText().size(), 100) << w.shot << ": the shipped text";
            EXPECT_GT(DistinctColours(shot, layout.text), 2) << w.shot;
        }
        keep(shot, w.shot);
    }
}

// The program's side of the network dialog: the outputs it was given and what was saved.
class ScriptedNetworkLights final : public NetworkSetupControl {
  public:
    std::vector<NetworkOutputReport> reports;
    std::vector<std::vector<NetworkOutputConfig>> saved;
    int tests = 0;
    std::vector<NetworkOutputReport> Reports() const override { return reports; }
    void Save(const std::vector<NetworkOutputConfig>& outputs) override {
        saved.push_back(outputs);
        reports.clear();
        for (const auto& c : outputs) {
            reports.push_back({c, NetState::Sending, ConfigProblem::None});
        }
    }
    int Test(const std::vector<NetworkOutputConfig>& outputs) override {
        tested.push_back(outputs);
        ++tests;
        return static_cast<int>(outputs.size());
    }
    void StopTest() override { ++stops; }
    int TestChannel() const override { return 0; }
    std::array<uint32_t, kChannelCount> LitColors() const override { return colors; }
    int Identify(const std::vector<NetworkOutputConfig>& outputs) override {
        tested.push_back(outputs);
        return static_cast<int>(outputs.size());
    }
    int IdentifyFlash() const override { return 0; }
    std::array<uint32_t, kChannelCount> SentColors() const override { return colors; }
    std::vector<std::vector<NetworkOutputConfig>> tested;
    int stops = 0;
    std::array<uint32_t, kChannelCount> colors{};
    std::shared_ptr<const FindJob> StartFind(const std::string& interface_name) override {
        find_interfaces.push_back(interface_name);
        auto job = std::make_shared<FindJob>();
        if (answer_at_once) {
            job->Finish(found);
        }
        running = job;
        return job;
    }
    std::vector<std::string> FindInterfaces() const override { return {"orbx0", "orbx1"}; }
    // The running Find answers `found`, as the lights of the network would.
    void Answer() {
        ASSERT_NE(running, nullptr);
        running->Finish(found);
    }
    FoundLights found;
    bool answer_at_once = true;
    std::shared_ptr<FindJob> running;  // the last Find started
    std::vector<std::string> find_interfaces;
};

// The lights-in-step item appears once the program gives it its control, opens its dialog on
// it, and the tray tooltip carries the hold-back's line only while there is one.
TEST_F(QtUiTest, LightsInStepItemOpensItsDialogAndTheTooltipHasTheHoldBack) {
    class Control final : public LightsInStepControl {
      public:
        LightDelaySetting Saved() override { return {}; }
        void Try(const LightDelaySetting&) override {}
        void Save(const LightDelaySetting&) override {}
        std::string InUseText() override { return "in use"; }
        bool StartCheck() override { return false; }
        void StopCheck() override {}
        bool Checking() override { return false; }
    } control;
    std::string line = BuiltinText("ac174").data();
    line.replace(line.find("%1"), 2, "150");
    ui_->SetLightsInStep(
        &control, [](std::string_view key) { return std::string(BuiltinText(key)); },
        [&] { return line; });
    QAction* item = nullptr;
    for (QAction* a : ui_->Menu()->actions()) {
        if (a->data().toInt() == ids::kMenuLightsInStep) {
            item = a;
        }
    }
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->text(), QStringLiteral("Звук и свет в такт…"));
    EXPECT_TRUE(WaitFor([&] {
        return ui_->TrayIcon()->toolTip().endsWith(QStringLiteral("\nСвет задержан на 150 мс"));
    })) << ui_->TrayIcon()->toolTip().toStdString();
    line.clear();
    EXPECT_TRUE(WaitFor([&] { return !ui_->TrayIcon()->toolTip().contains(QStringLiteral("мс")); }))
        << ui_->TrayIcon()->toolTip().toStdString();

    item->trigger();
    QWidget* dialog = nullptr;
    EXPECT_TRUE(WaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QStringLiteral("lights-in-step") && w->isVisible()) {
                dialog = w;
            }
        }
        return dialog != nullptr;
    }));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Звук и свет в такт"));
    auto* in_use = dialog->findChild<QLabel*>(QStringLiteral("light-delay-in-use"));
    ASSERT_NE(in_use, nullptr);
    EXPECT_EQ(in_use->text(), QStringLiteral("in use"));
    dialog->close();
}

TEST_F(QtUiTest, NetworkDialogFromTheMenuEditsSavesAndShowsStatuses) {
    ScriptedNetworkLights lights;
    NetworkOutputConfig art;
    art.protocol = NetProtocol::ArtNet;
    art.protocol_text = "Art-Net";
    art.host = "192.0.2.9";
    art.port = 6454;
    art.universe = 3;
    art.start = 500;
    NetworkOutputConfig odd;
    odd.protocol = NetProtocol::Unknown;
    odd.protocol_text = "DMX-512";
    lights.reports = {{art, NetState::Invalid, ConfigProblem::ChannelsDoNotFit},
                      {odd, NetState::Invalid, ConfigProblem::UnknownProtocol}};
    ui_->SetNetworkLights(&lights,
                          [](std::string_view key) { return std::string(BuiltinText(key)); });
    QAction* item = nullptr;
    for (QAction* a : ui_->Menu()->actions()) {
        if (a->data().toInt() == ids::kMenuNetworkLights) {
            item = a;
        }
    }
    ASSERT_NE(item, nullptr);
    item->trigger();
    auto* dialog = static_cast<NetworkDialog*>(ui_->NetworkDialogWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(WaitFor([&] {
        return ui_->TrayIcon()->toolTip() ==
               QStringLiteral(
                   "Orbilux\nсетевой выход 1: неактивен: 18 каналов не помещаются "
                   "после начала (от 1 до 495)");
    })) << "the tray's line: "
        << ui_->TrayIcon()->toolTip().toStdString();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Сетевые светильники"));
    ASSERT_EQ(dialog->List()->count(), 2);
    EXPECT_EQ(test::StatusOf(*dialog, 0),
              QStringLiteral("неактивен: 18 каналов не помещаются после начала (от 1 до 495)"));
    EXPECT_EQ(test::StatusOf(*dialog, 1), QStringLiteral("неактивен: неизвестный протокол"));
    EXPECT_EQ(test::TitleOf(*dialog, 0), QStringLiteral("1. 192.0.2.9 \u00B7 Art-Net"));
    EXPECT_EQ(test::TitleOf(*dialog, 1), QStringLiteral("2. \u2013 \u00B7 DMX-512"))
        << "no host, and no multicast either";
    {
        dialog->List()->setCurrentRow(0);
        // Art-Net has no Interface; sACN's is a choice of the machine's interfaces.
        EXPECT_FALSE(dialog->Field(kInterfaceKey)->isVisible());
        dialog->ProtocolField()->setCurrentText(QStringLiteral("sACN"));
        auto* box = qobject_cast<QComboBox*>(dialog->Field(kInterfaceKey));
        ASSERT_NE(box, nullptr) << "the machine's interfaces to choose from";
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->isEditable());
        EXPECT_EQ(box->itemText(0), QString()) << "first the system's choice";
        EXPECT_GE(box->findText(QStringLiteral("lo")), 1);
        box->setCurrentText(QStringLiteral("eth7"));
        EXPECT_EQ(dialog->Entries()[0].more.at("Interface"), "eth7");
        box->setCurrentText(QString());
        dialog->ProtocolField()->setCurrentText(QStringLiteral("Art-Net"));
        test::SetField(*dialog, kPortKey, QStringLiteral("6454"));
        test::SetField(*dialog, kUniverseKey, QStringLiteral("3"));
        test::SetField(*dialog, kStartKey, QStringLiteral("500"));
    }
    const auto shown = dialog->Entries();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], art) << "every field of an entry comes back from the fields";
    EXPECT_EQ(shown[1].protocol_text, "DMX-512") << "an unknown protocol is kept as written";

    test::SetField(*dialog, kStartKey, QStringLiteral("1"));
    dialog->findChild<QPushButton*>(QStringLiteral("network-add"))->click();
    ASSERT_EQ(dialog->List()->count(), 3);
    EXPECT_EQ(dialog->List()->currentRow(), 2) << "the new output is selected";
    dialog->ProtocolField()->setCurrentIndex(2);  // DDP brings its own port and first pixel
    EXPECT_EQ(test::FieldText(*dialog, kPortKey), QStringLiteral("4048"));
    EXPECT_EQ(test::FieldText(*dialog, kStartKey), QStringLiteral("0"));
    EXPECT_FALSE(dialog->Field(kUniverseKey)->isVisible()) << "DDP has no universe";
    EXPECT_FALSE(dialog->Field(kLayoutKey)->isVisible()) << "DDP has no layout";
    EXPECT_TRUE(dialog->Field(kPixelsKey)->isVisible()) << "DDP has pixels";
    EXPECT_TRUE(dialog->Field(kLengthKey)->isVisible()) << "and a strip length";
    test::SetField(*dialog, kHostKey, QStringLiteral("192.0.2.5"));  // can run: Save asks not
    dialog->List()->setCurrentRow(0);
    EXPECT_FALSE(dialog->Field(kPixelsKey)->isVisible()) << "Art-Net has none";
    dialog->List()->setCurrentRow(1);
    dialog->findChild<QPushButton*>(QStringLiteral("network-remove"))->click();
    dialog->findChild<QPushButton*>(QStringLiteral("network-save"))->click();
    ASSERT_EQ(lights.saved.size(), 1u);
    ASSERT_EQ(lights.saved[0].size(), 2u);
    EXPECT_EQ(lights.saved[0][0].start, 1);
    EXPECT_EQ(lights.saved[0][1].protocol, NetProtocol::Ddp);
    EXPECT_EQ(test::StatusOf(*dialog, 0), QStringLiteral("передаёт"));
    EXPECT_EQ(test::MarkOf(*dialog, 0), RowMark::Sending);
    EXPECT_TRUE(WaitFor([&] {
        return ui_->TrayIcon()->toolTip() == QStringLiteral("Orbilux\nсетевые выходы передают: 2");
    })) << "the tray's line: "
        << ui_->TrayIcon()->toolTip().toStdString();
    dialog->findChild<QPushButton*>(QStringLiteral("network-test"))->click();
    EXPECT_EQ(lights.tests, 1);
    dialog->close();
}

// A sound-sync row: its own columns, the others blank, and where an empty Host sends to.
TEST_F(QtUiTest, NetworkDialogShowsASoundSyncRowWithItsMulticastGroup) {
    ScriptedNetworkLights lights;
    const NetworkOutputConfig sync = DefaultConfig(*NetProtocols().back());
    ASSERT_EQ(sync.protocol.Name(), "Sound sync");
    lights.reports = {{sync, NetState::Sending, ConfigProblem::None}};
    ui_->SetNetworkLights(&lights,
                          [](std::string_view key) { return std::string(BuiltinText(key)); });
    for (QAction* a : ui_->Menu()->actions()) {
        if (a->data().toInt() == ids::kMenuNetworkLights) {
            a->trigger();
        }
    }
    auto* dialog = static_cast<NetworkDialog*>(ui_->NetworkDialogWidget());
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->List()->count(), 1);
    dialog->List()->setCurrentRow(0);
    EXPECT_EQ(test::StatusOf(*dialog, 0), QStringLiteral("передаёт (группа 239.0.0.1)"));
    EXPECT_EQ(test::TitleOf(*dialog, 0), QStringLiteral("1. группа \u00B7 Sound sync"))
        << "no host: named by its group";
    EXPECT_EQ(test::FieldText(*dialog, kPortKey), QStringLiteral("11988"));
    EXPECT_EQ(test::FieldText(*dialog, kTtlKey), QStringLiteral("1"));
    EXPECT_TRUE(dialog->Field(kInterfaceKey)->isVisible());
    // What a sound-sync output does not have is not shown.
    for (const NetKey* none : {&kUniverseKey, &kStartKey, &kPixelsKey, &kLayoutKey, &kOrderKey}) {
        EXPECT_FALSE(dialog->Field(*none)->isVisible()) << none->name;
    }
    test::SetField(*dialog, kInterfaceKey, QStringLiteral("orbx1"));
    const auto shown = dialog->Entries();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].more.at("Interface"), "orbx1");
    EXPECT_EQ(shown[0].port, 11988);

    // Back to sACN: the keys it has come back with its defaults.
    dialog->ProtocolField()->setCurrentIndex(0);
    EXPECT_EQ(test::FieldText(*dialog, kUniverseKey), QStringLiteral("1"));
    EXPECT_TRUE(dialog->Field(kLayoutKey)->isVisible());
    EXPECT_EQ(test::FieldText(*dialog, kLayoutKey), QStringLiteral("диммер"));
    EXPECT_EQ(dialog->FieldLabel(kLayoutKey)->text(), QStringLiteral("Размещение каналов"));
    dialog->hide();  // edited: a close would ask whether to save
}

// Find from the dialog: the interface chosen, the lights listed with what they said, the line when
// WLED strips could not be looked for, and a chosen light added as a filled-in row.
TEST_F(QtUiTest, NetworkDialogFindsLightsAndAddsTheChosenOnes) {
    ScriptedNetworkLights lights;
    lights.found.lights = {{NetProtocol::Ddp, "192.0.2.2", "Kitchen", "0.14.4", 60, 0},
                           {NetProtocol::ArtNet, "192.0.2.3", "Stage-DMX", "", 0, 0x123}};
    lights.found.wled_looked_for = false;
    lights.found.wled_why = "Daemon not running";
    ui_->SetNetworkLights(&lights,
                          [](std::string_view key) { return std::string(BuiltinText(key)); });
    for (QAction* a : ui_->Menu()->actions()) {
        if (a->data().toInt() == ids::kMenuNetworkLights) {
            a->trigger();
        }
    }
    auto* dialog = static_cast<NetworkDialog*>(ui_->NetworkDialogWidget());
    ASSERT_NE(dialog, nullptr);
    auto* find = dialog->findChild<QPushButton*>(QStringLiteral("network-find"));
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->text(), QStringLiteral("Найти"));
    find->click();
    auto* window = dialog->findChild<FindLightsWindow*>(QStringLiteral("find-lights"));
    ASSERT_NE(window, nullptr);
    auto* chooser = window->findChild<QComboBox*>(QStringLiteral("find-interface"));
    ASSERT_EQ(chooser->count(), 3);
    EXPECT_EQ(chooser->itemText(0), QStringLiteral("все интерфейсы"));
    ASSERT_TRUE(WaitFor([&] { return !window->Finding(); }));
    chooser->setCurrentIndex(2);  // searches again, on that interface alone
    ASSERT_TRUE(WaitFor([&] { return !window->Finding(); }));
    EXPECT_EQ(lights.find_interfaces, (std::vector<std::string>{"", "orbx1"}));
    QTreeWidget* list = window->List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("DDP"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("192.0.2.2"));
    EXPECT_EQ(
        list->topLevelItem(0)->text(3),
        QStringLiteral("\u2068Kitchen\u2069 (WLED \u20680.14.4\u2069; светодиодов: 60, по 3-4 на "
                       "канал, не горят: 0)"));
    EXPECT_EQ(list->topLevelItem(1)->text(3),
              QStringLiteral("\u2068Stage-DMX\u2069 (вселенная 291)"));
    EXPECT_EQ(window->Note()->text(),
              QStringLiteral("Найдено светильников: 2\nЛенты WLED не искались: \u2068Daemon not "
                             "running\u2069"));

    // A WLED added while a sound-sync row is chosen joins that row's Targets, no row more.
    dialog->findChild<QPushButton*>(QStringLiteral("network-add"))->click();
    QComboBox* protocol = dialog->ProtocolField();
    protocol->setCurrentIndex(protocol->findText(QStringLiteral("Sound sync")));
    const int rows = dialog->List()->count();
    list->topLevelItem(0)->setSelected(true);
    window->findChild<QPushButton*>(QStringLiteral("find-add"))->click();
    const auto with_target = dialog->Entries();
    ASSERT_EQ(with_target.size(), static_cast<size_t>(rows)) << "no row more";
    EXPECT_EQ(with_target.back().protocol, NetProtocol::SoundSync);
    EXPECT_EQ(KeyText(with_target.back(), kTargetsKey), "192.0.2.2");

    // With no row chosen, the strip and the node are rows of their own.
    dialog->List()->setCurrentRow(-1);
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(1)->setSelected(true);
    window->findChild<QPushButton*>(QStringLiteral("find-add"))->click();
    const auto entries = dialog->Entries();
    ASSERT_EQ(entries.size(), static_cast<size_t>(rows) + 2);
    const NetworkOutputConfig& strip = entries[entries.size() - 2];
    EXPECT_EQ(strip.protocol, NetProtocol::Ddp);
    EXPECT_EQ(strip.host, "192.0.2.2");
    EXPECT_EQ(strip.pixels, kAutoPixels) << "the whole strip, shared by the 18 channels";
    EXPECT_EQ(strip.port, 4048);
    const NetworkOutputConfig& node = entries.back();
    EXPECT_EQ(node.protocol, NetProtocol::ArtNet);
    EXPECT_EQ(node.host, "192.0.2.3");
    EXPECT_EQ(node.universe, 0x123);
    window->close();
    dialog->hide();  // rows added: a close would ask whether to save
}

// Find's window searches as it opens and shows that it does; the lights a row already drives
// are marked and cannot be chosen, and Add adds each light once, also one that answered by two
// protocols; another interface chosen mid-search is searched next; none answering says so.
TEST_F(QtUiTest, FindSearchesAtOnceMarksWhatIsThereAndAddsEachLightOnce) {
    ScriptedNetworkLights lights;
    NetworkOutputConfig kitchen;
    kitchen.protocol = NetProtocol::Ddp;
    kitchen.protocol_text = "DDP";
    kitchen.host = "192.0.2.2";
    kitchen.port = 4048;
    lights.reports = {{kitchen, NetState::Sending, ConfigProblem::None}};
    lights.found.lights = {{NetProtocol::Ddp, "192.0.2.2", "Kitchen", "0.14.4", 60, 0},
                           {NetProtocol::Ddp, "192.0.2.4", "Porch", "0.15.0", 30, 0},
                           {NetProtocol::ArtNet, "192.0.2.2", "Kitchen", "", 0, 0},
                           {NetProtocol::ArtNet, "192.0.2.3", "Stage-DMX", "", 0, 1},
                           {NetProtocol::ArtNet, "192.0.2.4", "Porch", "", 0, 0}};
    lights.answer_at_once = false;
    ui_->SetNetworkLights(&lights,
                          [](std::string_view key) { return std::string(BuiltinText(key)); });
    for (QAction* a : ui_->Menu()->actions()) {
        if (a->data().toInt() == ids::kMenuNetworkLights) {
            a->trigger();
        }
    }
    auto* dialog = static_cast<NetworkDialog*>(ui_->NetworkDialogWidget());
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->Entries().size(), 1u);
    dialog->findChild<QPushButton*>(QStringLiteral("network-find"))->click();
    auto* window = dialog->findChild<FindLightsWindow*>(QStringLiteral("find-lights"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* busy = window->findChild<QWidget*>(QStringLiteral("find-busy"));
    auto* again = window->findChild<QPushButton*>(QStringLiteral("find-start"));
    auto* chooser = window->findChild<QComboBox*>(QStringLiteral("find-interface"));
    QTreeWidget* list = window->List();

    // Searching with nothing pressed, and showing it until the answers are in.
    EXPECT_EQ(lights.find_interfaces, std::vector<std::string>{""});
    QTest::qWait(3 * kFindPollMs);
    EXPECT_TRUE(window->Finding());
    EXPECT_TRUE(busy->isVisible());
    EXPECT_FALSE(again->isEnabled());
    EXPECT_EQ(window->Note()->text(), QStringLiteral("Поиск..."));
    lights.Answer();
    ASSERT_TRUE(WaitFor([&] { return !window->Finding(); }));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(again->isEnabled());
    EXPECT_EQ(window->Note()->text(), QStringLiteral("Найдено светильников: 5"));

    const auto marks = [&] {
        std::vector<QString> m;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            m.push_back(list->topLevelItem(i)->text(2));
        }
        return m;
    };
    const QString added = QStringLiteral("добавлен");
    // The strip the dialog drives, also where it answered as an Art-Net node.
    EXPECT_EQ(marks(), (std::vector<QString>{added, "", added, "", ""}));
    list->selectAll();
    EXPECT_FALSE(list->topLevelItem(0)->isSelected()) << "an added light cannot be chosen";
    EXPECT_TRUE(list->topLevelItem(1)->isSelected());
    // Porch chosen as a strip and as a node: one row, the strip's (listed first).
    window->findChild<QPushButton*>(QStringLiteral("find-add"))->click();
    std::vector<NetworkOutputConfig> entries = dialog->Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].host, "192.0.2.4");
    EXPECT_EQ(entries[1].protocol, NetProtocol::Ddp);
    EXPECT_EQ(entries[2].host, "192.0.2.3");
    EXPECT_EQ(entries[2].universe, 1);
    EXPECT_EQ(marks(), std::vector<QString>(5, added));
    list->selectAll();
    window->findChild<QPushButton*>(QStringLiteral("find-add"))->click();
    list->itemDoubleClicked(list->topLevelItem(3), 0);
    EXPECT_EQ(dialog->Entries().size(), 3u) << "nothing added twice";

    // Stage-DMX's row removed in the dialog: back in Find's window, it can be added again.
    dialog->List()->setCurrentRow(2);
    dialog->findChild<QPushButton*>(QStringLiteral("network-remove"))->click();
    ASSERT_EQ(dialog->Entries().size(), 2u);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const std::vector<QString> after_removal = {added, added, added, "", added};
    EXPECT_TRUE(WaitFor([&] { return marks() == after_removal; }, 2000));
    EXPECT_TRUE(list->topLevelItem(3)->flags() & Qt::ItemIsSelectable);

    // Another interface mid-search: searched once this one ends; nobody answers there.
    again->click();
    chooser->setCurrentIndex(1);
    EXPECT_EQ(lights.find_interfaces, (std::vector<std::string>{"", ""}));
    lights.found = {};
    lights.Answer();
    ASSERT_TRUE(WaitFor([&] { return lights.find_interfaces.size() == 3; }));
    EXPECT_EQ(lights.find_interfaces.back(), "orbx0");
    EXPECT_TRUE(window->Finding());
    lights.Answer();
    ASSERT_TRUE(WaitFor([&] { return !window->Finding(); }));
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(window->Note()->text(), QStringLiteral("Ничего не найдено"));
    window->close();
    dialog->hide();  // rows added: a close would ask whether to save
}

// The statuses that tell why nothing arrives and what the device said, as the dialog shows them.
// The tray's Exit with changes not saved in the network dialog asks as its Close does: Go back
// keeps the program and the changes, Discard exits.
TEST_F(QtUiTest, ExitWithUnsavedNetworkChangesAsks) {
    ScriptedNetworkLights lights;
    NetworkOutputConfig art;
    art.protocol = NetProtocol::ArtNet;
    art.protocol_text = "Art-Net";
    art.host = "192.0.2.9";
    art.port = 6454;
    lights.reports = {{art, NetState::Sending, ConfigProblem::None}};
    ui_->SetNetworkLights(&lights,
                          [](std::string_view key) { return std::string(BuiltinText(key)); });
    QAction* exit_item = nullptr;
    for (QAction* a : ui_->Menu()->actions()) {
        if (a->data().toInt() == ids::kMenuNetworkLights) {
            a->trigger();
        }
        if (a->data().toInt() == ids::kMenuExit) {
            exit_item = a;
        }
    }
    ASSERT_NE(exit_item, nullptr);
    auto* dialog = static_cast<NetworkDialog*>(ui_->NetworkDialogWidget());
    ASSERT_NE(dialog, nullptr);
    exit_item->trigger();
    EXPECT_EQ(events_.Count(Event::Menu, ids::kMenuExit), 1) << "nothing changed: no question";

    test::SetField(*dialog, kUniverseKey, QStringLiteral("7"));
    ASSERT_TRUE(ui_->NetworkEditsUnsaved());
    const auto answer = [](const char* button, int* asked) {
        QTimer::singleShot(50, [button, asked] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box != nullptr && box->isVisible() &&
                    box->objectName() == QStringLiteral("network-unsaved")) {
                    ++*asked;
                    box->findChild<QPushButton*>(QString::fromLatin1(button))->click();
                }
            }
        });
    };
    int asked = 0;
    answer("network-unsaved-back", &asked);
    exit_item->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(events_.Count(Event::Menu, ids::kMenuExit), 1) << "Go back: no exit";
    EXPECT_TRUE(ui_->NetworkEditsUnsaved()) << "and the change is kept";

    answer("network-unsaved-discard", &asked);
    exit_item->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(events_.Count(Event::Menu, ids::kMenuExit), 2);
    EXPECT_TRUE(lights.saved.empty()) << "Discard saves nothing";
    EXPECT_FALSE(ui_->NetworkEditsUnsaved());
    dialog->close();
}

TEST_F(QtUiTest, NetworkDialogShowsWhatTheHostAndTheDeviceSaid) {
    NetworkOutputConfig ddp;
    ddp.protocol = NetProtocol::Ddp;
    ddp.protocol_text = "DDP";
    ddp.host = "192.0.2.2";
    ddp.port = 4049;
    ddp.start = 0;
    ddp.pixels = 3;
    NetworkOutputConfig art;
    art.protocol = NetProtocol::ArtNet;
    art.protocol_text = "Art-Net";
    art.host = "192.0.2.255";
    const DeviceInfo kitchen{DeviceInfo::Answer::Answered, true,
                             "K\xC3\xBC"
                             "che\n",
                             "0.14.4", 60};
    const DeviceInfo node{DeviceInfo::Answer::Answered, false, "Stage-DMX", "", 0};
    // A right-to-left override, and a name in a right-to-left script.
    const DeviceInfo mirror{DeviceInfo::Answer::Answered, false,
                            "a\xE2\x80\xAE"
                            "b",
                            "", 0};
    const DeviceInfo hebrew{DeviceInfo::Answer::Answered, false, "\xD7\xA9\xD7\x9C", "", 0};
    const DeviceInfo none{DeviceInfo::Answer::NoAnswer, false, "", "", 0};
    const DeviceInfo unasked;
    struct Case {
        NetworkOutputReport report;
        QString text;
    };
    const Case cases[] = {
        {{ddp, NetState::NothingListens, ConfigProblem::None, kitchen},
         QStringLiteral("ничто не слушает порт 4049")},
        {{ddp, NetState::HostDown, ConfigProblem::None, none}, QStringLiteral("узел не отвечает")},
        {{art, NetState::Broadcast, ConfigProblem::None, unasked},
         QStringLiteral("адрес широковещательный: введите адрес самого узла")},
        {{ddp, NetState::Sending, ConfigProblem::None, kitchen},
         QStringLiteral("отправка на \u2068Küche\\x0a\u2069 (WLED \u20680.14.4\u2069, "
                        "светодиодов: 60); в ленте светодиодов: 60; горят: 54")},
        {{art, NetState::Sending, ConfigProblem::None, node},
         QStringLiteral("отправка на узел \u2068Stage-DMX\u2069")},
        {{art, NetState::Sending, ConfigProblem::None, mirror},
         QStringLiteral("отправка на узел \u2068a\\xe2\\x80\\xaeb\u2069")},
        {{art, NetState::Sending, ConfigProblem::None, hebrew},
         QStringLiteral("отправка на узел \u2068\u05e9\u05dc\u2069")},
        {{art, NetState::Sending, ConfigProblem::None, none},
         QStringLiteral("отправка (устройство не отвечает)")},
    };
    ScriptedNetworkLights lights;
    for (const Case& c : cases) {
        lights.reports.push_back(c.report);
    }
    ui_->SetNetworkLights(&lights,
                          [](std::string_view key) { return std::string(BuiltinText(key)); });
    for (QAction* a : ui_->Menu()->actions()) {
        if (a->data().toInt() == ids::kMenuNetworkLights) {
            a->trigger();
        }
    }
    auto* dialog = static_cast<NetworkDialog*>(ui_->NetworkDialogWidget());
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->List()->count(), static_cast<int>(std::size(cases)));
    for (int r = 0; r < dialog->List()->count(); ++r) {
        EXPECT_EQ(test::StatusOf(*dialog, r), cases[r].text) << r;
    }
    // Named by the device once it said its name, else by the host.
    EXPECT_EQ(test::TitleOf(*dialog, 0), QStringLiteral("1. \u2068Küche\\x0a\u2069 \u00B7 DDP"));
    EXPECT_EQ(test::TitleOf(*dialog, 1), QStringLiteral("2. 192.0.2.2 \u00B7 DDP"));
    EXPECT_EQ(test::TitleOf(*dialog, 4), QStringLiteral("5. \u2068Stage-DMX\u2069 \u00B7 Art-Net"));
    dialog->close();
}

}  // namespace
}  // namespace orbilux

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();  // listing needs no X server
    }
    orbilux::QtTestSession session;
    orbilux::g_session = &session;
    if (!session.Start()) {
        fprintf(stderr, "could not start Xvfb and trayer\n");
        return 1;
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
