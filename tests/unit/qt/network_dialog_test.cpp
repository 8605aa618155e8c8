// SPDX-License-Identifier: GPL-3.0-or-later
// The network lights dialog on a real X server: the test of the rows as shown, the question
// before changes are lost, the blank fields and the tooltips of each protocol, values checked as
// typed, the headers whole in both languages, the picture of the layout, the tray's line.
#include "qt/network_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "app/network_setup.h"
#include "model/net_protocol.h"
#include "network/ddp_packet.h"
#include "network/status_line.h"
#include "platform/linux/network/ola_daemon.h"
#include "qt/layout_picture.h"
#include "qt/qt_color.h"
#include "qt/qt_text.h"
#include "qt_waits.h"
#include "settings/lang_table.h"
#include "support/real_files.h"
#include "support/recording_network.h"
#include "support/temp_folder.h"
#include "text/builtin_texts.h"
#include "text/rtf_reader.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace orbilux {
namespace {

using test_support::RealFiles;

using test::Settle;
using test::WaitFor;

// The shipped data folder, which CTest names.
std::string DataDir() {
    const char* data = getenv("ORBILUX_DATA_DIR");
    return data != nullptr ? data : "";
}

// The texts of a shipped language as the program reads them: Russian is the built-in one.
struct Language {
    const char* name;
    NetworkTexts texts;
};

Language Russian() {
    return {"ru", [](std::string_view key) { return std::string(BuiltinText(key)); }};
}

Language English() {
    auto table = std::make_shared<LangTable>();
    test_support::TempFolder dir(test_support::TempFolder::Cwd::Enter);
    std::filesystem::copy_file(DataDir() + "/English.lng", "English.lng");
    ControlBoard board;
    PrefFile file{RealFiles()};
    LoadLanguage(file, "English.lng", board, *table);
    return {"en", [table](std::string_view key) { return table->Text(key); }};
}

QString Said(const Language& l, std::string_view key) {
    return FromCp1251(l.texts(key));
}

// The program's side, scripted: the outputs it was given, what was saved and tested.
class ScriptedLights final : public NetworkSetupControl {
  public:
    std::vector<NetworkOutputReport> reports;
    std::vector<std::vector<NetworkOutputConfig>> saved;
    std::vector<std::vector<NetworkOutputConfig>> tested;
    int stops = 0;
    std::array<uint32_t, kChannelCount> colors{};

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
        return static_cast<int>(outputs.size());
    }
    void StopTest() override { ++stops; }
    int TestChannel() const override { return 0; }
    std::array<uint32_t, kChannelCount> LitColors() const override { return colors; }
};

NetworkOutputConfig Entry(NetProtocol p, const std::string& host = "192.0.2.9") {
    NetworkOutputConfig c = DefaultConfig(SpecOf(p));
    c.host = host;
    return c;
}

int ColumnOf(const QTableWidget* table, const Language& l, const NetKey& key) {
    for (int c = 0; c < table->columnCount(); ++c) {
        if (table->horizontalHeaderItem(c)->text() == Said(l, key.column)) {
            return c;
        }
    }
    return -1;
}

int StatusColumn(const QTableWidget* table) {
    return table->columnCount() - 1;
}

// Answers the next box named `name` with the button named `button`; `text` gets its text.
void AnswerBox(const char* name, const char* button, int* asked, QString* text = nullptr) {
    QTimer::singleShot(50, [name, button, asked, text] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box != nullptr && box->isVisible() &&
                box->objectName() == QString::fromLatin1(name)) {
                ++*asked;
                if (text != nullptr) {
                    *text = box->text();
                }
                box->findChild<QPushButton*>(QString::fromLatin1(button))->click();
                return;
            }
        }
        AnswerBox(name, button, asked, text);  // not up yet
    });
}

// Answers the next box asking about unsaved changes with the button named `button`.
void AnswerUnsaved(const char* button, int* asked) {
    AnswerBox("network-unsaved", button, asked);
}

// Test before Save: a row filled in and never saved is what the test lights, one channel at a
// time, while the dialog says which; it ends by itself after 18 channels, when Test is pressed
// again and when the dialog closes. The real outputs on a recording network (nothing is sent).
TEST(NetworkDialogTest, TestLightsTheRowsAsShownBeforeSaveAndStops) {
    test_support::TempFolder dir(test_support::TempFolder::Cwd::Enter);
    Log log{LogLevel::Warn, [](std::string_view) {}};
    auto net = std::make_shared<RecordingNetwork>();
    NetworkSetup lights(net, std::make_shared<OlaDaemon>(), RealFiles(), log);
    const Language ru = Russian();
    NetworkDialog dialog(lights, ru.texts);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = dialog.Table();
    auto* test = dialog.findChild<QPushButton*>(QStringLiteral("network-test"));
    auto* state = dialog.findChild<QLabel*>(QStringLiteral("network-test-state"));
    dialog.findChild<QPushButton*>(QStringLiteral("network-add"))->click();
    static_cast<QComboBox*>(table->cellWidget(0, 0))->setCurrentText(QStringLiteral("DDP"));
    table->item(0, ColumnOf(table, ru, kHostKey))->setText(QStringLiteral("192.0.2.5"));
    table->item(0, ColumnOf(table, ru, kPixelsKey))->setText(QStringLiteral("2"));
    ASSERT_TRUE(lights.Reports().empty()) << "nothing saved";

    // Which channel the last DDP datagram to the row's host lights: 0 none, -1 more than one.
    auto lit = [&] {
        int channel = 0;
        const auto sent = net->Sent();
        for (auto d = sent.rbegin(); d != sent.rend(); ++d) {
            if (d->host != "192.0.2.5" || d->port != 4048) {
                continue;
            }
            for (int led = 0; led < 36; ++led) {
                const size_t at = kDdpHeaderSize + 3 * static_cast<size_t>(led);
                if (at + 2 < d->bytes.size() &&
                    (d->bytes[at] | d->bytes[at + 1] | d->bytes[at + 2]) != 0) {
                    const int ch = led / 2 + 1;
                    channel = channel == 0 || channel == ch ? ch : -1;
                }
            }
            return channel;
        }
        return -2;  // nothing sent there
    };
    LightFrame frame;
    for (int n = 0; n < kChannelCount; ++n) {
        frame.lit_colors[static_cast<size_t>(n)] = 0x0000FFu;
    }
    frame.brightness = 15;  // full, and switched off at once: one channel lit at a time
    frame.step = 255;
    auto show = [&](uint64_t cycle) {
        frame.cycle = cycle;
        frame.bank.fill(1);  // the music lights everything; the test only one
        lights.Sink().Show(frame);
    };

    test->click();
    EXPECT_EQ(test->text(), Said(ru, "ac108")) << "Test becomes Stop";
    // The row's sink connects on the helper thread: the first channel until it sends.
    ASSERT_TRUE(WaitFor([&] {
        show(0);
        return lit() == 1;
    })) << "a row never saved is tested";
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        show(static_cast<uint64_t>(ch - 1) * kTestCyclesPerChannel + 3);
        EXPECT_EQ(lit(), ch) << "channel " << ch;
        EXPECT_TRUE(WaitFor([&] { return state->text() == Said(ru, "ac109").arg(ch); }))
            << "the dialog says channel " << ch << ", not " << state->text().toStdString();
    }
    show(kChannelCount * kTestCyclesPerChannel);
    EXPECT_EQ(lit(), 0) << "the row goes dark after the 18 channels";
    EXPECT_TRUE(WaitFor([&] { return test->text() == Said(ru, "ac74"); }))
        << "the test ends by itself";
    EXPECT_TRUE(state->text().isEmpty());
    net->Clear();
    show(kChannelCount * kTestCyclesPerChannel + 1);
    EXPECT_EQ(lit(), -2) << "an unsaved row sends nothing once its test is over";

    test->click();
    ASSERT_TRUE(WaitFor([&] {
        show(1000);
        return lit() == 1;
    }));
    test->click();
    EXPECT_EQ(lights.TestChannel(), 0) << "Test pressed again stops it";
    // The dark frame goes out from the outputs' helper thread: the dialog does not wait for it.
    EXPECT_TRUE(WaitFor([&] { return lit() == 0; })) << "and darkens the row";
    EXPECT_EQ(test->text(), Said(ru, "ac74"));
    net->Clear();
    show(1001);
    EXPECT_EQ(lit(), -2);

    test->click();
    ASSERT_TRUE(WaitFor([&] {
        show(2000);
        return lit() == 1;
    }));
    int asked = 0;
    AnswerUnsaved("network-unsaved-discard", &asked);
    dialog.close();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(lights.TestChannel(), 0) << "closing the dialog stops the test";
    EXPECT_TRUE(WaitFor([&] { return lit() == 0; }));
}

// Esc, Close and the window's close ask when the table holds changes, and do what is answered;
// an unchanged table closes at once.
TEST(NetworkDialogTest, ClosingWithChangesAsksToSaveDiscardOrGoBack) {
    ScriptedLights lights;
    lights.reports = {{Entry(NetProtocol::ArtNet), NetState::Sending, ConfigProblem::None}};
    const Language ru = Russian();
    const struct {
        const char* name;
        std::function<void(NetworkDialog&)> close;
    } ways[] = {
        {"Esc", [](NetworkDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Close",
         [](NetworkDialog& d) {
             d.findChild<QPushButton*>(QStringLiteral("network-close"))->click();
         }},
        {"window", [](NetworkDialog& d) { d.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        NetworkDialog dialog(lights, ru.texts);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        int asked = 0;
        AnswerUnsaved("network-unsaved-back", &asked);  // left unanswered unless asked
        way.close(dialog);
        QTest::qWait(120);
        EXPECT_EQ(asked, 0) << "nothing changed: no question";
        EXPECT_FALSE(dialog.isVisible());

        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTableWidget* table = dialog.Table();
        table->item(0, ColumnOf(table, ru, kUniverseKey))->setText(QStringLiteral("7"));
        ASSERT_TRUE(dialog.Changed());
        way.close(dialog);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(dialog.isVisible()) << "Go back keeps the dialog";
        EXPECT_EQ(table->item(0, ColumnOf(table, ru, kUniverseKey))->text(), QStringLiteral("7"));

        const size_t saves = lights.saved.size();
        AnswerUnsaved("network-unsaved-discard", &asked);
        way.close(dialog);
        EXPECT_EQ(asked, 2);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(lights.saved.size(), saves) << "Discard saves nothing";
        EXPECT_FALSE(dialog.Changed()) << "and puts the saved outputs back";

        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        table->item(0, ColumnOf(table, ru, kUniverseKey))->setText(QStringLiteral("8"));
        AnswerUnsaved("network-unsaved-save", &asked);
        way.close(dialog);
        EXPECT_EQ(asked, 3);
        EXPECT_FALSE(dialog.isVisible());
        ASSERT_EQ(lights.saved.size(), saves + 1) << "Save saves";
        EXPECT_EQ(lights.saved.back()[0].universe, 8);
        lights.Save({Entry(NetProtocol::ArtNet)});
    }
}

// For every protocol, in both languages: a field the protocol does not use is blank and cannot
// be edited, and says so; every other field and every header says what it means, and a number
// its range.
TEST(NetworkDialogTest, FieldsOfEachProtocolAreBlankOrExplained) {
    ScriptedLights lights;
    for (const NetProtocolSpec* spec : NetProtocols()) {
        lights.reports.push_back({Entry(spec->protocol), NetState::Sending, ConfigProblem::None});
    }
    for (const Language& l : {Russian(), English()}) {
        SCOPED_TRACE(l.name);
        NetworkDialog dialog(lights, l.texts);
        QTableWidget* table = dialog.Table();
        ASSERT_EQ(table->rowCount(), static_cast<int>(NetProtocols().size()));
        EXPECT_FALSE(table->horizontalHeaderItem(0)->toolTip().isEmpty());
        EXPECT_FALSE(table->horizontalHeaderItem(StatusColumn(table))->toolTip().isEmpty());
        for (int row = 0; row < table->rowCount(); ++row) {
            const NetProtocolSpec& spec = *NetProtocols()[static_cast<size_t>(row)];
            const QString name = QString::fromLatin1(
                spec.protocol.Name().data(), static_cast<qsizetype>(spec.protocol.Name().size()));
            for (const NetKeyUse& use : spec.keys) {
                const int column = ColumnOf(table, l, *use.key);
                ASSERT_GT(column, 0) << use.key->name;
                const QTableWidgetItem* item = table->item(row, column);
                const std::string what = name.toStdString() + " " + std::string(use.key->name);
                const QString header_tip = table->horizontalHeaderItem(column)->toolTip();
                EXPECT_FALSE(header_tip.section(QLatin1Char('\n'), 0, 0).isEmpty())
                    << what << ": the header says what it means";
                if (!use.applies) {
                    EXPECT_TRUE(item->text().isEmpty()) << what;
                    EXPECT_EQ(table->cellWidget(row, column), nullptr) << what;
                    EXPECT_FALSE(item->flags() & Qt::ItemIsEditable) << what;
                    EXPECT_FALSE(item->flags() & Qt::ItemIsEnabled) << what;
                    EXPECT_EQ(item->toolTip(), Said(l, "ac124").arg(name)) << what;
                    continue;
                }
                EXPECT_TRUE(item->toolTip().startsWith(header_tip.section(QLatin1Char('\n'), 0, 0)))
                    << what << ": the meaning, as in the header";
                if (use.key->kind == KeyKind::Number) {
                    EXPECT_TRUE(item->flags() & Qt::ItemIsEditable) << what;
                    EXPECT_EQ(item->text(), QString::number(use.number)) << what;
                    EXPECT_TRUE(
                        item->toolTip().endsWith(Said(l, "ac125").arg(use.min).arg(use.max)))
                        << what << ": " << item->toolTip().toStdString();
                    EXPECT_TRUE(header_tip.contains(name + QLatin1Char(' ') +
                                                    Said(l, "ac107").arg(use.min).arg(use.max)))
                        << what << ": " << header_tip.toStdString();
                } else if (use.key->kind == KeyKind::Layout) {
                    auto* layout = qobject_cast<QComboBox*>(table->cellWidget(row, column));
                    ASSERT_NE(layout, nullptr) << what;
                    EXPECT_EQ(layout->itemText(0), Said(l, "ac126")) << "translated";
                    EXPECT_EQ(layout->itemText(1), Said(l, "ac127"));
                    EXPECT_EQ(layout->toolTip(), item->toolTip());
                }
            }
        }
        EXPECT_EQ(dialog.Entries().size(), lights.reports.size());
        for (size_t i = 0; i < lights.reports.size(); ++i) {
            EXPECT_EQ(dialog.Entries()[i], lights.reports[i].config)
                << "a blank field still keeps its value";
        }
    }
}

// A number field takes digits only; a value out of range is taken but the row says so at once,
// with the range; and every status of a value out of range gives it.
TEST(NetworkDialogTest, ValuesAreCheckedAsTypedAndRangesAreGiven) {
    ScriptedLights lights;
    lights.reports = {{Entry(NetProtocol::Ddp), NetState::Sending, ConfigProblem::None}};
    const Language en = English();
    NetworkDialog dialog(lights, en.texts);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = dialog.Table();
    const int port = ColumnOf(table, en, kPortKey);
    auto type = [&](const QString& keys) {
        table->setCurrentCell(0, port);
        table->editItem(table->item(0, port));
        QLineEdit* edit = nullptr;
        for (QLineEdit* e : table->viewport()->findChildren<QLineEdit*>()) {
            edit = e->isVisible() ? e : edit;
        }
        EXPECT_NE(edit, nullptr);
        if (edit == nullptr) {
            return QString();
        }
        edit->selectAll();
        QTest::keyClicks(edit, keys);
        const QString typed = edit->text();
        QTest::keyClick(edit, Qt::Key_Return);
        Settle();
        return typed;
    };
    EXPECT_EQ(type(QStringLiteral("abc")), QStringLiteral("4048"))
        << "letters refused as they are typed";
    EXPECT_EQ(table->item(0, port)->text(), QStringLiteral("4048")) << "an empty field keeps it";
    EXPECT_EQ(dialog.Entries()[0].port, 4048);
    EXPECT_EQ(type(QStringLiteral("7x0000")), QStringLiteral("70000"));
    EXPECT_EQ(table->item(0, port)->text(), QStringLiteral("70000"));
    EXPECT_EQ(table->item(0, StatusColumn(table))->text(),
              QStringLiteral("not saved: port out of range (1 to 65535)"));
    EXPECT_EQ(table->item(0, port)->foreground().color(), QColor(Qt::red));
    type(QStringLiteral("4049"));
    EXPECT_EQ(table->item(0, StatusColumn(table))->text(), QStringLiteral("not saved"));
    EXPECT_NE(table->item(0, port)->foreground().color(), QColor(Qt::red));

    // Save during a test ends it: the saved list runs instead.
    auto* test = dialog.findChild<QPushButton*>(QStringLiteral("network-test"));
    test->click();
    ASSERT_EQ(lights.tested.size(), 1u);
    EXPECT_EQ(lights.tested[0][0].port, 4049) << "the row as shown";
    EXPECT_EQ(test->text(), Said(en, "ac108"));
    dialog.findChild<QPushButton*>(QStringLiteral("network-save"))->click();
    EXPECT_EQ(lights.stops, 1);
    EXPECT_EQ(test->text(), Said(en, "ac74"));
    ASSERT_EQ(lights.saved.size(), 1u);
    EXPECT_EQ(lights.saved[0][0].port, 4049);

    NetworkOutputConfig rgb = Entry(NetProtocol::Sacn);
    rgb.layout = SlotLayout::Rgb;
    const struct {
        NetworkOutputConfig config;
        ConfigProblem problem;
        const char* said;
    } cases[] = {
        {Entry(NetProtocol::Ddp), ConfigProblem::PortOutOfRange, "port out of range (1 to 65535)"},
        {Entry(NetProtocol::Sacn), ConfigProblem::UniverseOutOfRange,
         "universe out of range (1 to 63999)"},
        {Entry(NetProtocol::ArtNet), ConfigProblem::UniverseOutOfRange,
         "universe out of range (0 to 32767)"},
        {Entry(NetProtocol::Ola), ConfigProblem::StartOutOfRange, "start out of range (1 to 512)"},
        {Entry(NetProtocol::Ddp), ConfigProblem::StartOutOfRange,
         "start out of range (0 to 1000000)"},
        {Entry(NetProtocol::Ddp), ConfigProblem::PixelsOutOfRange,
         "pixels out of range (1 to 10000)"},
        {Entry(NetProtocol::ArtNet), ConfigProblem::ChannelsDoNotFit,
         "18 channels do not fit after Start (1 to 495)"},
        {rgb, ConfigProblem::ChannelsDoNotFit, "18 channels do not fit after Start (1 to 459)"},
        {Entry(NetProtocol::ArtNet), ConfigProblem::HostMissing, "no host"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            NetworkStatusText({c.config, NetState::Invalid, c.problem}, en.texts).toStdString(),
            (Said(en, "ac84") + QStringLiteral(": ") + QString::fromLatin1(c.said)).toStdString());
    }
}

// A row shows all its problems at once, each field in red; Save with such a row asks, and Go
// back saves nothing, also when the question came from closing.
TEST(NetworkDialogTest, EveryProblemIsShownAndSavingOneAsks) {
    ScriptedLights lights;
    lights.reports = {{Entry(NetProtocol::ArtNet), NetState::Sending, ConfigProblem::None}};
    const Language en = English();
    NetworkDialog dialog(lights, en.texts);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = dialog.Table();
    for (const auto& [key, value] :
         {std::pair{&kPortKey, "70000"}, std::pair{&kUniverseKey, "40000"},
          std::pair{&kStartKey, "600"}}) {
        table->item(0, ColumnOf(table, en, *key))->setText(QString::fromLatin1(value));
        EXPECT_EQ(table->item(0, ColumnOf(table, en, *key))->foreground().color(), QColor(Qt::red))
            << key->name;
    }
    const QString all = QStringLiteral(
        "port out of range (1 to 65535); universe out of range (0 to 32767); start out of "
        "range (1 to 512)");
    EXPECT_EQ(table->item(0, StatusColumn(table))->text(), QStringLiteral("not saved: ") + all);

    auto* save = dialog.findChild<QPushButton*>(QStringLiteral("network-save"));
    int asked = 0;
    QString question;
    AnswerBox("network-problems", "network-problems-back", &asked, &question);
    save->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(question.contains(all)) << question.toStdString();
    EXPECT_TRUE(question.startsWith(QStringLiteral("Output 1 "))) << question.toStdString();
    EXPECT_TRUE(lights.saved.empty()) << "Go back saves nothing";

    AnswerUnsaved("network-unsaved-save", &asked);
    AnswerBox("network-problems", "network-problems-back", &asked);
    dialog.close();
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(dialog.isVisible()) << "back to the row in error";
    EXPECT_TRUE(lights.saved.empty());

    AnswerBox("network-problems", "network-problems-save", &asked);
    save->click();
    EXPECT_EQ(asked, 4);
    ASSERT_EQ(lights.saved.size(), 1u) << "saved anyway";
    EXPECT_EQ(lights.saved[0][0].port, 70000);
}

// The Protocol header's tooltip names every protocol of the table, in both languages, and Test
// says what it does.
TEST(NetworkDialogTest, ProtocolTipNamesEveryProtocolAndTestHasOne) {
    ScriptedLights lights;
    lights.reports = {{Entry(NetProtocol::ArtNet), NetState::Sending, ConfigProblem::None}};
    for (const Language& language : {Russian(), English()}) {
        NetworkDialog dialog(lights, language.texts);
        const QString tip = dialog.Table()->horizontalHeaderItem(0)->toolTip();
        for (const NetProtocolSpec* spec : NetProtocols()) {
            EXPECT_TRUE(tip.contains(
                QString::fromLatin1(spec->protocol.Name().data(),
                                    static_cast<qsizetype>(spec->protocol.Name().size()))))
                << language.name << ": " << spec->protocol.Name();
        }
        EXPECT_FALSE(
            dialog.findChild<QPushButton*>(QStringLiteral("network-test"))->toolTip().isEmpty())
            << language.name;
    }
}

// The dialog words a status as the log does, in the language's texts: in English the same line
// for every state and answer (but "connecting…"), a device's "%1" left as it is.
TEST(NetworkDialogTest, StatusesAreWordedAsInTheLog) {
    const Language en = English();
    NetworkOutputConfig ddp = Entry(NetProtocol::Ddp);
    ddp.pixels = 3;
    const DeviceInfo kitchen{DeviceInfo::Answer::Answered, true, "Kitchen %2", "0.14.4", 60};
    const DeviceInfo node{DeviceInfo::Answer::Answered, false, "Stage", "", 0};
    const DeviceInfo none{DeviceInfo::Answer::NoAnswer, false, "", "", 0};
    std::vector<NetworkOutputReport> reports = {
        {ddp, NetState::Sending, ConfigProblem::None, kitchen},
        {ddp, NetState::Sending, ConfigProblem::None, node},
        {ddp, NetState::Sending, ConfigProblem::None, none},
        {ddp, NetState::NothingListens, ConfigProblem::None}};
    for (NetState s :
         {NetState::Disabled, NetState::Sending, NetState::NoRoute, NetState::HostNotFound,
          NetState::NoDaemon, NetState::SendFailed, NetState::HostDown, NetState::Broadcast}) {
        reports.push_back({ddp, s, ConfigProblem::None});
    }
    // The window isolates what a device says (U+2068 .. U+2069); the words are the log's.
    const auto shown = [&](const NetworkOutputReport& r) {
        return NetworkStatusText(r, en.texts)
            .remove(QChar(0x2068))
            .remove(QChar(0x2069))
            .toStdString();
    };
    for (const NetworkOutputReport& r : reports) {
        EXPECT_EQ(shown(r), StatusLine(r));
    }
    EXPECT_EQ(shown(reports[0]),
              "sending to Kitchen %2 (WLED 0.14.4, 60 LEDs); the strip has 60 LEDs; 54 are lit");
    EXPECT_TRUE(NetworkStatusText(reports[0], en.texts).contains(QChar(0x2068)));
}

// Every header whole, in both languages, with a row of each protocol; the values of the layout
// translated. With ORBILUX_SCREENSHOT_DIR set, the dialog is also saved there for a person.
TEST(NetworkDialogTest, HeadersAreWholeInBothLanguages) {
    const char* shots = getenv("ORBILUX_SCREENSHOT_DIR");
    ScriptedLights lights;
    for (const NetProtocolSpec* spec : NetProtocols()) {
        NetworkOutputConfig c = Entry(spec->protocol);
        c.layout = SlotLayout::Rgb;
        c.pixels = 3;
        lights.reports.push_back({c, NetState::Sending, ConfigProblem::None});
    }
    for (int n = 0; n < kChannelCount; ++n) {
        lights.colors[static_cast<size_t>(n)] =
            static_cast<uint32_t>((n * 14) | (255 - n * 14) << 8 | 128 << 16);
    }
    for (const Language& l : {Russian(), English()}) {
        SCOPED_TRACE(l.name);
        NetworkDialog dialog(lights, l.texts);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTableWidget* table = dialog.Table();
        table->setCurrentCell(1, 1);
        Settle();
        QHeaderView* header = table->horizontalHeader();
        const int margins =
            2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int c = 0; c < table->columnCount(); ++c) {
            const QString text = table->horizontalHeaderItem(c)->text();
            EXPECT_LE(header->fontMetrics().horizontalAdvance(text) + margins,
                      header->sectionSize(c))
                << text.toStdString();
        }
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                if (auto* box = qobject_cast<QComboBox*>(table->cellWidget(r, c))) {
                    EXPECT_LE(box->sizeHint().width(), table->columnWidth(c))
                        << box->currentText().toStdString();
                }
            }
        }
        EXPECT_LE(dialog.width(), dialog.screen()->availableGeometry().width());
        // Whole on a 640 px wide logical screen (1280 px at scale 2): the dialog may get that
        // narrow, with every button and the title reachable.
        EXPECT_LE(dialog.minimumSizeHint().width(), 640);
        EXPECT_LE(dialog.minimumSizeHint().height(), 400);
        QCoreApplication::processEvents();
        const QImage shot = dialog.grab().toImage();
        if (shots != nullptr) {
            std::filesystem::create_directories(shots);
            EXPECT_TRUE(shot.save(
                QString::fromStdString(std::string(shots) + "/network-dialog-" + l.name + ".png")));
        }
    }
}

// The picture under the table: each LED or slot in the lamp colour of the channel that lights
// it, the others dark; the strip length sets the LEDs a channel and shows the rest dark.
TEST(NetworkDialogTest, PictureShowsWhatEachChannelLights) {
    ScriptedLights lights;
    NetworkOutputConfig strip = Entry(NetProtocol::Ddp);
    NetworkOutputConfig node = Entry(NetProtocol::ArtNet);
    node.layout = SlotLayout::Rgb;
    node.start = 10;
    lights.reports = {{strip, NetState::Sending, ConfigProblem::None},
                      {node, NetState::Sending, ConfigProblem::None}};
    for (int n = 0; n < kChannelCount; ++n) {
        lights.colors[static_cast<size_t>(n)] =
            static_cast<uint32_t>((10 + n * 13) | (200 - n * 9) << 8 | (n * 7) << 16);
    }
    const Language en = English();
    NetworkDialog dialog(lights, en.texts);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = dialog.Table();
    LayoutPicture* picture = dialog.Picture();
    auto* length = dialog.findChild<QSpinBox*>(QStringLiteral("network-strip-length"));
    auto* caption = dialog.findChild<QLabel*>(QStringLiteral("network-layout-caption"));
    // The colour of cells `first` to `last`, looked at in the middle of each (clear of the gap
    // between cells and above a channel's number); an invalid colour when they differ.
    auto colour_at = [&](int first, int last) {
        const QImage image = picture->grab().toImage();
        QColor seen;
        for (int i = first; i <= last; ++i) {
            const QRect r = picture->CellRect(i);
            const QColor c = image.pixelColor(r.left() + (r.width() - 1) / 2, r.top() + 1);
            if (i > first && c != seen) {
                return QColor();
            }
            seen = c;
        }
        return seen;
    };
    auto lamp = [&](int ch) { return FromRgb(lights.colors[static_cast<size_t>(ch - 1)]); };

    table->setCurrentCell(0, 1);
    Settle();
    ASSERT_TRUE(length->isEnabled()) << "a strip has a length";
    length->setValue(40);  // 18 x 2 LEDs lit, 4 dark
    EXPECT_EQ(table->item(0, ColumnOf(table, en, kPixelsKey))->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog.Entries()[0].pixels, 2);
    EXPECT_EQ(caption->text(), Said(en, "ac129").arg(0).arg(35).arg(2).arg(4));
    QCoreApplication::processEvents();
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        EXPECT_EQ(colour_at(2 * (ch - 1), 2 * (ch - 1)), lamp(ch)) << "LED of channel " << ch;
        EXPECT_EQ(colour_at(2 * ch - 1, 2 * ch - 1), lamp(ch)) << "LED of channel " << ch;
    }
    for (int led = 36; led < 40; ++led) {
        EXPECT_EQ(colour_at(led, led), LayoutPicture::DarkColor()) << "LED " << led;
    }
    if (const char* shots = getenv("ORBILUX_SCREENSHOT_DIR")) {
        std::filesystem::create_directories(shots);
        EXPECT_TRUE(dialog.grab().toImage().save(
            QString::fromStdString(std::string(shots) + "/network-layout-strip.png")));
    }

    table->setCurrentCell(1, 1);
    Settle();
    EXPECT_FALSE(length->isEnabled()) << "a DMX node has no strip";
    EXPECT_EQ(caption->text(), Said(en, "ac130").arg(10).arg(63).arg(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(colour_at(0, 8), LayoutPicture::DarkColor()) << "slots 1..9";
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        const int first = 9 + 3 * (ch - 1);  // cell 0 is slot 1
        EXPECT_EQ(colour_at(first, first + 2), lamp(ch)) << "slots of channel " << ch;
    }
    EXPECT_EQ(colour_at(63, 63 + kChannelCount - 1), LayoutPicture::DarkColor())
        << "slots 64 to 81, and no more";
    EXPECT_GE(picture->CellRect(80).right(), picture->width() - 4) << "slot 81 is the last";
    EXPECT_EQ(LitChannels(node, 0).size(), 81u);

    table->setCurrentCell(0, 1);
    Settle();
    EXPECT_EQ(length->value(), 40) << "each row keeps its strip length";
}

// The tray's line: how many outputs send, or the first problem; nothing without outputs.
TEST(NetworkDialogTest, TrayLineSaysHowManySendOrTheFirstProblem) {
    const Language en = English();
    const Language ru = Russian();
    const NetworkOutputConfig c = Entry(NetProtocol::Sacn);
    const NetworkOutputReport sending{c, NetState::Sending, ConfigProblem::None};
    const NetworkOutputReport off{c, NetState::Disabled, ConfigProblem::None};
    const NetworkOutputReport lost{c, NetState::HostNotFound, ConfigProblem::None};
    const NetworkOutputReport bad{c, NetState::Invalid, ConfigProblem::PortOutOfRange};
    const struct {
        std::vector<NetworkOutputReport> reports;
        const char* en;
        const char* ru;
    } cases[] = {
        {{}, "", ""},
        {{off}, "", ""},
        {{sending, off, sending, sending},
         "3 network outputs sending",
         "сетевые выходы передают: 3"},
        {{sending, lost, bad},
         "network output 2: host name not found",
         "сетевой выход 2: имя узла не найдено"},
        {{off, bad},
         "network output 2: inactive: port out of range (1 to 65535)",
         "сетевой выход 2: неактивен: порт вне диапазона (от 1 до 65535)"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(NetworkTrayLine(k.reports, en.texts), QString::fromUtf8(k.en));
        EXPECT_EQ(NetworkTrayLine(k.reports, ru.texts), QString::fromUtf8(k.ru));
    }
}

// The help texts of both shipped languages tell of the network lights, naming the buttons and
// the mark as the dialog and Find's window show them.
TEST(NetworkDialogTest, HelpTellsOfTheNetworkLights) {
    for (const auto& [file, language] : {std::pair{"English_spravka.rtf", English()},
                                         std::pair{"Russian_spravka.rtf", Russian()}}) {
        std::ifstream in(DataDir() + "/" + file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        std::stringstream rtf;
        rtf << in.rdbuf();
        QTextDocument doc;
        doc.setHtml(QString::fromStdString(RtfToHtml(rtf.str())));
        const QString text = doc.toPlainText();
        QString title = Said(language, "ac62");
        title.remove(QChar(0x2026));
        for (const QString& said :
             {title.trimmed(), QStringLiteral("network.dat"), QStringLiteral("WLED"),
              QStringLiteral("Art-Net"), QStringLiteral("auto"), Said(language, "ac74"),
              Said(language, "ac75"), Said(language, "ac145"), Said(language, "ac149"),
              Said(language, "ac351")}) {
            EXPECT_TRUE(text.contains(said)) << file << ": " << said.toStdString();
        }
    }
}

}  // namespace
}  // namespace orbilux
