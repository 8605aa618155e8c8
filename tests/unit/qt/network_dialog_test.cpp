// SPDX-License-Identifier: GPL-3.0-or-later
// The network lights dialog on a real X server: the outputs as a list with the selected one's
// fields beside it, the test of the outputs as shown, of the selected one and Identify, the
// question before changes are lost, the fields of each protocol with their units, ranges and
// help, values checked as typed, every text whole in both languages down to a 640-wide screen,
// the keyboard alone, the picture of what the selected output sends, the tray's line.
#include "qt/network_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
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
#include "unit/qt/network_dialog_driver.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace orbilux {
namespace {

using test_support::RealFiles;

using test::FieldRed;
using test::FieldText;
using test::MarkOf;
using test::SetField;
using test::Settle;
using test::StatusOf;
using test::TitleOf;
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

// The program's side, scripted: the outputs it was given, what was saved, tested, identified,
// and what it sends.
class ScriptedLights final : public NetworkSetupControl {
  public:
    std::vector<NetworkOutputReport> reports;
    std::vector<std::vector<NetworkOutputConfig>> saved;
    std::vector<std::vector<NetworkOutputConfig>> tested;
    std::vector<std::vector<NetworkOutputConfig>> identified;
    int stops = 0;
    std::array<uint32_t, kChannelCount> colors{};
    std::array<uint32_t, kChannelCount> sent{};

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
    int Identify(const std::vector<NetworkOutputConfig>& outputs) override {
        identified.push_back(outputs);
        return static_cast<int>(outputs.size());
    }
    void StopTest() override { ++stops; }
    int TestChannel() const override { return 0; }
    int IdentifyFlash() const override { return 0; }
    std::array<uint32_t, kChannelCount> LitColors() const override { return colors; }
    std::array<uint32_t, kChannelCount> SentColors() const override { return sent; }
};

NetworkOutputConfig Entry(NetProtocol p, const std::string& host = "192.0.2.9") {
    NetworkOutputConfig c = DefaultConfig(SpecOf(p));
    c.host = host;
    return c;
}

QString Name(const NetProtocolSpec& spec) {
    return QString::fromLatin1(spec.protocol.Name().data(),
                               static_cast<qsizetype>(spec.protocol.Name().size()));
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

QPushButton* Button(const NetworkDialog& d, const char* name) {
    return d.findChild<QPushButton*>(QString::fromLatin1(name));
}

// The real outputs on a recording network (nothing is sent), driven frame by frame, and what the
// last datagram to a DDP host lights.
struct RecordedLights {
    test_support::TempFolder dir{test_support::TempFolder::Cwd::Enter};
    Log log{LogLevel::Warn, [](std::string_view) {}};
    std::shared_ptr<RecordingNetwork> net = std::make_shared<RecordingNetwork>();
    NetworkSetup lights{net, std::make_shared<OlaDaemon>(), RealFiles(), log};
    LightFrame frame;

    RecordedLights() {
        for (int n = 0; n < kChannelCount; ++n) {
            frame.lit_colors[static_cast<size_t>(n)] = 0x0000FFu;
        }
        frame.brightness = 15;  // full, and switched off at once: one channel lit at a time
        frame.step = 255;
    }
    void Show(uint64_t cycle) {
        frame.cycle = cycle;
        frame.bank.fill(1);  // the music lights everything; the test only one
        lights.Sink().Show(frame);
    }
    // Which channel (`per` LEDs a channel) the last DDP datagram to `host` lights: 0 none, -1
    // more than one, -2 nothing sent there; -3 all of its LEDs white.
    int Lit(const std::string& host, int per = 2) {
        const auto sent = net->Sent();
        for (auto d = sent.rbegin(); d != sent.rend(); ++d) {
            if (d->host != host || d->port != 4048) {
                continue;
            }
            int channel = 0;
            bool white = d->bytes.size() > kDdpHeaderSize;
            for (size_t at = kDdpHeaderSize; at + 2 < d->bytes.size(); at += 3) {
                white = white && d->bytes[at] == 255 && d->bytes[at + 1] == 255 &&
                        d->bytes[at + 2] == 255;
                if ((d->bytes[at] | d->bytes[at + 1] | d->bytes[at + 2]) != 0) {
                    const int ch = static_cast<int>((at - kDdpHeaderSize) / 3) / per + 1;
                    channel = channel == 0 || channel == ch ? ch : -1;
                }
            }
            return white ? -3 : channel;
        }
        return -2;
    }
};

// Test before Save: an output filled in and never saved is what the test lights, one channel at
// a time, while the dialog says which; it ends by itself after 18 channels, when Test is pressed
// again and when the dialog closes.
TEST(NetworkDialogTest, TestLightsTheRowsAsShownBeforeSaveAndStops) {
    RecordedLights rec;
    const Language ru = Russian();
    NetworkDialog dialog(rec.lights, ru.texts);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* test = Button(dialog, "network-test");
    auto* state = dialog.findChild<QLabel*>(QStringLiteral("network-test-state"));
    Button(dialog, "network-add")->click();
    dialog.ProtocolField()->setCurrentText(QStringLiteral("DDP"));
    SetField(dialog, kHostKey, QStringLiteral("192.0.2.5"));
    SetField(dialog, kPixelsKey, QStringLiteral("2"));
    ASSERT_TRUE(rec.lights.Reports().empty()) << "nothing saved";
    auto lit = [&] { return rec.Lit("192.0.2.5"); };

    test->click();
    EXPECT_EQ(test->text(), Said(ru, "ac108")) << "Test becomes Stop";
    // The row's sink connects on the helper thread: the first channel until it sends.
    ASSERT_TRUE(WaitFor([&] {
        rec.Show(0);
        return lit() == 1;
    })) << "a row never saved is tested";
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        rec.Show(static_cast<uint64_t>(ch - 1) * kTestCyclesPerChannel + 3);
        EXPECT_EQ(lit(), ch) << "channel " << ch;
        EXPECT_TRUE(WaitFor([&] { return state->text() == Said(ru, "ac109").arg(ch); }))
            << "the dialog says channel " << ch << ", not " << state->text().toStdString();
    }
    rec.Show(kChannelCount * kTestCyclesPerChannel);
    EXPECT_EQ(lit(), 0) << "the row goes dark after the 18 channels";
    EXPECT_TRUE(WaitFor([&] { return test->text() == Said(ru, "ac74"); }))
        << "the test ends by itself";
    EXPECT_TRUE(state->text().isEmpty());
    rec.net->Clear();
    rec.Show(kChannelCount * kTestCyclesPerChannel + 1);
    EXPECT_EQ(lit(), -2) << "an unsaved row sends nothing once its test is over";

    test->click();
    ASSERT_TRUE(WaitFor([&] {
        rec.Show(1000);
        return lit() == 1;
    }));
    test->click();
    EXPECT_EQ(rec.lights.TestChannel(), 0) << "Test pressed again stops it";
    // The dark frame goes out from the outputs' helper thread: the dialog does not wait for it.
    EXPECT_TRUE(WaitFor([&] { return lit() == 0; })) << "and darkens the row";
    EXPECT_EQ(test->text(), Said(ru, "ac74"));
    rec.net->Clear();
    rec.Show(1001);
    EXPECT_EQ(lit(), -2);

    test->click();
    ASSERT_TRUE(WaitFor([&] {
        rec.Show(2000);
        return lit() == 1;
    }));
    int asked = 0;
    AnswerUnsaved("network-unsaved-discard", &asked);
    dialog.close();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(rec.lights.TestChannel(), 0) << "closing the dialog stops the test";
    EXPECT_TRUE(WaitFor([&] { return lit() == 0; }));
}

// Test this lights the channels on the selected output alone, and Identify flashes its LEDs
// white three times while the dialog counts the flashes; the other output sends nothing the
// while. While one runs the other test buttons wait; an output with a problem is not tested.
TEST(NetworkDialogTest, TestThisAndIdentifyLightTheSelectedOutputAlone) {
    RecordedLights rec;
    const Language en = English();
    NetworkDialog dialog(rec.lights, en.texts);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* test = Button(dialog, "network-test");
    auto* one = Button(dialog, "network-test-one");
    auto* identify = Button(dialog, "network-identify");
    auto* state = dialog.findChild<QLabel*>(QStringLiteral("network-test-state"));
    for (const char* host : {"192.0.2.5", "192.0.2.6"}) {
        Button(dialog, "network-add")->click();
        dialog.ProtocolField()->setCurrentText(QStringLiteral("DDP"));
        SetField(dialog, kHostKey, QString::fromLatin1(host));
        SetField(dialog, kPixelsKey, QStringLiteral("2"));
    }
    ASSERT_EQ(dialog.List()->currentRow(), 1);

    one->click();
    EXPECT_EQ(one->text(), Said(en, "ac108"));
    EXPECT_FALSE(test->isEnabled());
    EXPECT_FALSE(identify->isEnabled());
    ASSERT_TRUE(WaitFor([&] {
        rec.Show(0);
        return rec.Lit("192.0.2.6") == 1;
    })) << "the selected output is tested";
    rec.Show(4 * kTestCyclesPerChannel + 1);
    EXPECT_EQ(rec.Lit("192.0.2.6"), 5);
    EXPECT_EQ(rec.Lit("192.0.2.5"), -2) << "the other output sends nothing";
    one->click();
    EXPECT_EQ(one->text(), Said(en, "ac221"));
    EXPECT_TRUE(test->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return rec.Lit("192.0.2.6") == 0; })) << "stopped, it goes dark";
    rec.net->Clear();

    dialog.List()->setCurrentRow(0);
    identify->click();
    EXPECT_EQ(identify->text(), Said(en, "ac108"));
    ASSERT_TRUE(WaitFor([&] {
        rec.Show(100);
        return rec.Lit("192.0.2.5") == -3;
    })) << "every LED white";
    EXPECT_TRUE(WaitFor([&] { return state->text() == Said(en, "ac225").arg(1); }))
        << state->text().toStdString();
    for (int flash = 1; flash <= kIdentifyFlashes; ++flash) {
        const uint64_t at = 100 + static_cast<uint64_t>(flash - 1) * 2 * kIdentifyHalfCycles;
        rec.Show(at);
        EXPECT_EQ(rec.Lit("192.0.2.5"), -3) << "flash " << flash << " lit";
        rec.Show(at + kIdentifyHalfCycles);
        EXPECT_EQ(rec.Lit("192.0.2.5"), 0) << "flash " << flash << " dark";
        EXPECT_TRUE(WaitFor([&] { return state->text() == Said(en, "ac225").arg(flash); }));
    }
    EXPECT_EQ(rec.Lit("192.0.2.6"), -2) << "the other output sends nothing";
    rec.Show(100 + 2 * kIdentifyHalfCycles * kIdentifyFlashes);
    EXPECT_TRUE(WaitFor([&] { return identify->text() == Said(en, "ac223"); }))
        << "Identify ends by itself";
    EXPECT_TRUE(state->text().isEmpty());

    SetField(dialog, kPortKey, QStringLiteral("0"));
    one->click();
    EXPECT_EQ(state->text(), Said(en, "ac132")) << "an output in error is not tested";
    EXPECT_EQ(one->text(), Said(en, "ac221"));
    int asked = 0;
    AnswerUnsaved("network-unsaved-discard", &asked);
    dialog.close();
}

// Esc, Close and the window's close ask when the list holds changes, and do what is answered;
// an unchanged list closes at once.
TEST(NetworkDialogTest, ClosingWithChangesAsksToSaveDiscardOrGoBack) {
    ScriptedLights lights;
    lights.reports = {{Entry(NetProtocol::ArtNet), NetState::Sending, ConfigProblem::None}};
    const Language ru = Russian();
    const struct {
        const char* name;
        std::function<void(NetworkDialog&)> close;
    } ways[] = {
        {"Esc", [](NetworkDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Close", [](NetworkDialog& d) { Button(d, "network-close")->click(); }},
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
        SetField(dialog, kUniverseKey, QStringLiteral("7"));
        ASSERT_TRUE(dialog.Changed());
        way.close(dialog);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(dialog.isVisible()) << "Go back keeps the dialog";
        EXPECT_EQ(FieldText(dialog, kUniverseKey), QStringLiteral("7"));

        const size_t saves = lights.saved.size();
        AnswerUnsaved("network-unsaved-discard", &asked);
        way.close(dialog);
        EXPECT_EQ(asked, 2);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(lights.saved.size(), saves) << "Discard saves nothing";
        EXPECT_FALSE(dialog.Changed()) << "and puts the saved outputs back";
        EXPECT_EQ(FieldText(dialog, kUniverseKey), QStringLiteral("0"));

        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        SetField(dialog, kUniverseKey, QStringLiteral("8"));
        AnswerUnsaved("network-unsaved-save", &asked);
        way.close(dialog);
        EXPECT_EQ(asked, 3);
        EXPECT_FALSE(dialog.isVisible());
        ASSERT_EQ(lights.saved.size(), saves + 1) << "Save saves";
        EXPECT_EQ(lights.saved.back()[0].universe, 8);
        lights.Save({Entry(NetProtocol::ArtNet)});
    }
}

// For every protocol, in both languages, the selected output shows only the fields its protocol
// uses, each with its value, a label naming its unit and range, the first line of its meaning
// under it and the whole of it with the range in its tooltip; choices are translated.
TEST(NetworkDialogTest, FieldsOfEachProtocolAreShownWithUnitRangeAndHelp) {
    ScriptedLights lights;
    for (const NetProtocolSpec* spec : NetProtocols()) {
        lights.reports.push_back({Entry(spec->protocol), NetState::Sending, ConfigProblem::None});
    }
    for (const Language& l : {Russian(), English()}) {
        SCOPED_TRACE(l.name);
        NetworkDialog dialog(lights, l.texts);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_EQ(dialog.List()->count(), static_cast<int>(NetProtocols().size()));
        for (int row = 0; row < dialog.List()->count(); ++row) {
            const NetProtocolSpec& spec = *NetProtocols()[static_cast<size_t>(row)];
            dialog.List()->setCurrentRow(row);
            EXPECT_EQ(dialog.ProtocolField()->currentText(), Name(spec));
            EXPECT_TRUE(TitleOf(dialog, row).endsWith(Name(spec)))
                << TitleOf(dialog, row).toStdString();
            for (const NetKey* key : NetworkOutputsEdit::Keys()) {
                const NetKeyUse* use = FindKey(spec, *key);
                const std::string what = Name(spec).toStdString() + " " + std::string(key->name);
                QWidget* field = dialog.Field(*key);
                ASSERT_NE(field, nullptr) << what;
                const bool uses = use != nullptr && use->applies;
                EXPECT_EQ(field->isVisible(), uses) << what;
                EXPECT_EQ(dialog.FieldLabel(*key)->isVisible(), uses) << what;
                EXPECT_EQ(dialog.FieldHelp(*key)->isVisible(), uses) << what;
                if (!uses) {
                    continue;
                }
                const QString label = dialog.FieldLabel(*key)->text();
                const QString meaning = Said(l, key->tip);
                EXPECT_TRUE(label.startsWith(Said(l, key->column).remove(QLatin1Char(':'))))
                    << what << ": " << label.toStdString();
                EXPECT_EQ(dialog.FieldHelp(*key)->text(), meaning) << what;
                EXPECT_TRUE(field->toolTip().startsWith(meaning)) << what;
                const std::string_view unit = !use->unit.empty() ? use->unit : key->unit;
                if (!unit.empty()) {
                    EXPECT_TRUE(label.contains(Said(l, unit)))
                        << what << ": " << label.toStdString();
                }
                if (key->kind == KeyKind::Number) {
                    EXPECT_TRUE(label.endsWith(Said(l, "ac107").arg(use->min).arg(use->max)))
                        << what << ": " << label.toStdString();
                    EXPECT_TRUE(
                        field->toolTip().endsWith(Said(l, "ac125").arg(use->min).arg(use->max)))
                        << what;
                    if (key != &kLengthKey) {
                        EXPECT_EQ(FieldText(dialog, *key),
                                  QString::fromStdString(KeyText(
                                      lights.reports[static_cast<size_t>(row)].config, *key)))
                            << what;
                    }
                } else if (key->kind == KeyKind::Layout) {
                    auto* box = qobject_cast<QComboBox*>(field);
                    ASSERT_NE(box, nullptr) << what;
                    EXPECT_EQ(box->itemText(0), Said(l, "ac126")) << "translated";
                    EXPECT_EQ(box->itemText(1), Said(l, "ac127"));
                } else if (key == &kOrderKey) {
                    auto* box = qobject_cast<QComboBox*>(field);
                    ASSERT_NE(box, nullptr) << what;
                    ASSERT_EQ(box->count(), 3);
                    EXPECT_EQ(box->currentText(), Said(l, "ac210"));
                    EXPECT_EQ(box->itemText(2), Said(l, "ac212"));
                }
            }
        }
        EXPECT_EQ(dialog.Entries().size(), lights.reports.size());
        for (size_t i = 0; i < lights.reports.size(); ++i) {
            EXPECT_EQ(dialog.Entries()[i], lights.reports[i].config)
                << "showing an output changes none of its values";
        }
        EXPECT_FALSE(dialog.Changed());
    }
    // Pixels says what auto does, in both languages.
    EXPECT_TRUE(Said(English(), kPixelsKey.tip).contains(QStringLiteral("auto")));
    EXPECT_TRUE(Said(Russian(), kPixelsKey.tip).contains(QStringLiteral("auto")));
}

// A number field takes digits only; a value out of range is taken but the output says so at
// once, with the range, and the field is red; and every status of a value out of range gives it.
TEST(NetworkDialogTest, ValuesAreCheckedAsTypedAndRangesAreGiven) {
    ScriptedLights lights;
    lights.reports = {{Entry(NetProtocol::Ddp), NetState::Sending, ConfigProblem::None}};
    const Language en = English();
    NetworkDialog dialog(lights, en.texts);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* port = qobject_cast<QLineEdit*>(dialog.Field(kPortKey));
    ASSERT_NE(port, nullptr);
    auto type = [&](const QString& keys) {
        port->setFocus();
        port->selectAll();
        QTest::keyClicks(port, keys);
        const QString typed = port->text();
        QTest::keyClick(port, Qt::Key_Tab);
        Settle();
        return typed;
    };
    EXPECT_EQ(type(QStringLiteral("abc")), QStringLiteral("4048"))
        << "letters refused as they are typed";
    EXPECT_EQ(dialog.Entries()[0].port, 4048);
    EXPECT_EQ(MarkOf(dialog, 0), RowMark::Sending);
    EXPECT_EQ(type(QStringLiteral("7x0000")), QStringLiteral("70000"));
    EXPECT_EQ(StatusOf(dialog, 0), QStringLiteral("not saved: port out of range (1 to 65535)"));
    EXPECT_EQ(MarkOf(dialog, 0), RowMark::Problem);
    EXPECT_TRUE(FieldRed(dialog, kPortKey));
    EXPECT_FALSE(FieldRed(dialog, kHostKey));
    type(QStringLiteral("4049"));
    EXPECT_EQ(StatusOf(dialog, 0), QStringLiteral("not saved"));
    EXPECT_EQ(MarkOf(dialog, 0), RowMark::Inactive);
    EXPECT_FALSE(FieldRed(dialog, kPortKey));
    // Delay takes a sign; the field left empty keeps its value.
    SetField(dialog, kDelayKey, QStringLiteral("-120"));
    EXPECT_EQ(KeyNumber(dialog.Entries()[0], kDelayKey), -120);
    SetField(dialog, kDelayKey, QString());
    EXPECT_EQ(KeyNumber(dialog.Entries()[0], kDelayKey), -120);
    EXPECT_EQ(FieldText(dialog, kDelayKey), QStringLiteral("-120")) << "shown again once left";
    SetField(dialog, kDelayKey, QStringLiteral("0"));

    // Save during a test ends it: the saved list runs instead.
    auto* test = Button(dialog, "network-test");
    test->click();
    ASSERT_EQ(lights.tested.size(), 1u);
    EXPECT_EQ(lights.tested[0][0].port, 4049) << "the output as shown";
    EXPECT_EQ(test->text(), Said(en, "ac108"));
    Button(dialog, "network-save")->click();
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

// An output shows all its problems at once, each field in red; Save with such an output asks,
// and Go back saves nothing (and selects it), also when the question came from closing.
TEST(NetworkDialogTest, EveryProblemIsShownAndSavingOneAsks) {
    ScriptedLights lights;
    lights.reports = {
        {Entry(NetProtocol::ArtNet), NetState::Sending, ConfigProblem::None},
        {Entry(NetProtocol::ArtNet, "192.0.2.10"), NetState::Sending, ConfigProblem::None}};
    const Language en = English();
    NetworkDialog dialog(lights, en.texts);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.List()->setCurrentRow(0);
    for (const auto& [key, value] :
         {std::pair{&kPortKey, "70000"}, std::pair{&kUniverseKey, "40000"},
          std::pair{&kStartKey, "600"}}) {
        SetField(dialog, *key, QString::fromLatin1(value));
        EXPECT_TRUE(FieldRed(dialog, *key)) << key->name;
    }
    const QString all = QStringLiteral(
        "port out of range (1 to 65535); universe out of range (0 to 32767); start out of "
        "range (1 to 512)");
    EXPECT_EQ(StatusOf(dialog, 0), QStringLiteral("not saved: ") + all);
    dialog.List()->setCurrentRow(1);
    EXPECT_FALSE(FieldRed(dialog, kPortKey)) << "the other output's fields are fine";

    auto* save = Button(dialog, "network-save");
    int asked = 0;
    QString question;
    AnswerBox("network-problems", "network-problems-back", &asked, &question);
    save->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(question.contains(all)) << question.toStdString();
    EXPECT_TRUE(question.startsWith(QStringLiteral("Output 1 "))) << question.toStdString();
    EXPECT_TRUE(lights.saved.empty()) << "Go back saves nothing";
    EXPECT_EQ(dialog.List()->currentRow(), 0) << "and shows the output in error";

    AnswerUnsaved("network-unsaved-save", &asked);
    AnswerBox("network-problems", "network-problems-back", &asked);
    dialog.close();
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(dialog.isVisible()) << "back to the output in error";
    EXPECT_TRUE(lights.saved.empty());

    AnswerBox("network-problems", "network-problems-save", &asked);
    save->click();
    EXPECT_EQ(asked, 4);
    ASSERT_EQ(lights.saved.size(), 1u) << "saved anyway";
    EXPECT_EQ(lights.saved[0][0].port, 70000);
}

// The Protocol field's tooltip names every protocol, in both languages, and each test button
// says what it does and its shortcut.
TEST(NetworkDialogTest, ProtocolTipNamesEveryProtocolAndTheTestsHaveTips) {
    ScriptedLights lights;
    lights.reports = {{Entry(NetProtocol::ArtNet), NetState::Sending, ConfigProblem::None}};
    for (const Language& language : {Russian(), English()}) {
        NetworkDialog dialog(lights, language.texts);
        const QString tip = dialog.ProtocolField()->toolTip();
        for (const NetProtocolSpec* spec : NetProtocols()) {
            EXPECT_TRUE(tip.contains(Name(*spec)))
                << language.name << ": " << spec->protocol.Name();
        }
        for (const auto& [button, key, keys] :
             {std::tuple{"network-test", "ac180", "Ctrl+T"},
              std::tuple{"network-test-one", "ac222", "Ctrl+Shift+T"},
              std::tuple{"network-identify", "ac224", "Ctrl+I"}}) {
            const QString said = Button(dialog, button)->toolTip();
            EXPECT_TRUE(said.startsWith(Said(language, key))) << language.name << " " << button;
            EXPECT_TRUE(said.contains(QString::fromLatin1(keys))) << said.toStdString();
        }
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

// Pixels beside an item's text that the test allows for its mark and margins.
constexpr int kMarkRoom = 12;

// Whether every text a person must read is whole: each visible label and help line at least as
// tall as its wrapped text needs, each button and choice as wide as its text, each output's
// title and status line within its item, and every control inside the dialog (the details may
// scroll, the dialog never runs off the screen).
void ExpectWhole(NetworkDialog& dialog, const std::string& where) {
    SCOPED_TRACE(where);
    QTest::qWait(50);  // a new width lays the list's items out anew
    const QRect inside = dialog.rect();
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) {
            continue;
        }
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << label->text().toStdString();
        } else {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << label->text().toStdString();
        }
    }
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (!b->isVisible()) {
            continue;
        }
        EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();
        const QRect at(b->mapTo(&dialog, QPoint(0, 0)), b->size());
        EXPECT_TRUE(inside.contains(at)) << b->text().toStdString() << " off the dialog";
    }
    for (QComboBox* box : dialog.findChildren<QComboBox*>()) {
        if (box->isVisible()) {
            EXPECT_LE(box->minimumSizeHint().width(), box->width())
                << box->currentText().toStdString();
        }
    }
    // Each item as tall as its title and status wrapped at the list's width less its mark.
    QListWidget* list = dialog.List();
    const QFontMetrics fm = list->fontMetrics();
    for (int r = 0; r < list->count(); ++r) {
        const QListWidgetItem* item = list->item(r);
        const QRect at = list->visualItemRect(item);
        const int room = list->viewport()->width() - 2 * kMarkRoom;
        const QRect needs =
            fm.boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, item->text());
        EXPECT_LE(needs.width(), room) << item->text().toStdString();
        EXPECT_LE(needs.height(), at.height()) << item->text().toStdString();
        EXPECT_LE(at.right(), list->viewport()->width()) << "no sideways scroll";
    }
    if (const QScreen* s = dialog.screen()) {
        EXPECT_LE(dialog.frameGeometry().width(), s->availableGeometry().width());
        EXPECT_LE(dialog.frameGeometry().height(), s->availableGeometry().height());
    }
}

// Every text whole, in both languages, with an output of each protocol and long statuses, at
// the dialog's first size and on a screen 640 logical pixels wide (1280 at scale 2). With
// ORBILUX_SCREENSHOT_DIR set, the dialog is also saved there for a person.
TEST(NetworkDialogTest, EveryTextIsWholeInBothLanguagesDownTo640Wide) {
    const char* shots = getenv("ORBILUX_SCREENSHOT_DIR");
    ScriptedLights lights;
    for (const NetProtocolSpec* spec : NetProtocols()) {
        NetworkOutputConfig c = Entry(spec->protocol);
        c.layout = SlotLayout::Rgb;
        c.pixels = 3;
        lights.reports.push_back({c, NetState::Sending, ConfigProblem::None});
    }
    NetworkOutputConfig strip = Entry(NetProtocol::Ddp, "192.0.2.5");
    strip.pixels = 3;
    lights.reports[2] = {strip, NetState::Sending, ConfigProblem::None,
                         DeviceInfo{DeviceInfo::Answer::Answered, true, "Kitchen", "0.14.4", 60}};
    NetworkOutputConfig bad = Entry(NetProtocol::ArtNet);
    bad.start = 600;
    lights.reports.push_back({bad, NetState::Invalid, ConfigProblem::StartOutOfRange});
    for (int n = 0; n < kChannelCount; ++n) {
        lights.colors[static_cast<size_t>(n)] =
            static_cast<uint32_t>((n * 14) | (255 - n * 14) << 8 | 128 << 16);
        lights.sent[static_cast<size_t>(n)] =
            n % 3 == 0 ? 0 : lights.colors[static_cast<size_t>(n)];
    }
    for (const Language& l : {Russian(), English()}) {
        SCOPED_TRACE(l.name);
        NetworkDialog dialog(lights, l.texts);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_LE(dialog.minimumSizeHint().width(), 640);
        EXPECT_LE(dialog.minimumSizeHint().height(), 400);
        const int screen = dialog.screen()->availableGeometry().width();
        for (const int width : {dialog.width(), std::min(640, screen)}) {
            dialog.resize(width, std::min(480, dialog.screen()->availableGeometry().height()));
            for (int row : {0, 2, 4}) {
                dialog.List()->setCurrentRow(row);
                Settle();
                ExpectWhole(dialog,
                            std::to_string(width) + " wide, output " + std::to_string(row + 1));
                if (shots != nullptr) {
                    std::filesystem::create_directories(shots);
                    EXPECT_TRUE(dialog.grab().toImage().save(QString::fromStdString(
                        std::string(shots) + "/network-dialog-" + l.name + "-" +
                        std::to_string(width) + "-" + std::to_string(row + 1) + ".png")));
                }
            }
        }
    }
}

// By keyboard alone: the list's arrow keys pick an output and its fields follow; Tab goes from
// the list through the protocol and every shown field in order before the buttons; Insert adds
// an output and puts the focus on its protocol; Delete in the list removes the selected one (and
// only there: in a field it deletes a letter); Ctrl+S saves, Ctrl+I identifies.
TEST(NetworkDialogTest, UsableByKeyboardAlone) {
    ScriptedLights lights;
    lights.reports = {
        {Entry(NetProtocol::Ddp, "192.0.2.5"), NetState::Sending, ConfigProblem::None},
        {Entry(NetProtocol::Sacn, "192.0.2.6"), NetState::Sending, ConfigProblem::None}};
    const Language en = English();
    NetworkDialog dialog(lights, en.texts);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QListWidget* list = dialog.List();
    list->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), list);
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(FieldText(dialog, kHostKey), QStringLiteral("192.0.2.6"));
    EXPECT_TRUE(dialog.Field(kUniverseKey)->isVisible()) << "sACN's fields";

    // Tab order: protocol, then the shown fields in their order, then the buttons.
    std::vector<QWidget*> expected = {dialog.ProtocolField()};
    for (const NetKey* key : NetworkOutputsEdit::Keys()) {
        if (dialog.Field(*key)->isVisible()) {
            expected.push_back(dialog.Field(*key));
        }
    }
    expected.push_back(Button(dialog, "network-add"));
    std::vector<QWidget*> visited;
    QWidget* at = list;
    for (size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        visited.push_back(at);
    }
    EXPECT_EQ(visited, expected);
    // The last field reached by Tab was scrolled into view.
    auto* scroll = dialog.findChild<QScrollArea*>(QStringLiteral("network-details"));
    QWidget* last = expected[expected.size() - 2];
    const QRect seen(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().intersects(seen));

    auto* host = qobject_cast<QLineEdit*>(dialog.Field(kHostKey));
    host->setFocus();
    host->end(false);
    QTest::keyClick(host, Qt::Key_Backspace);
    QTest::keyClicks(host, QStringLiteral("7"));
    EXPECT_EQ(dialog.Entries()[1].host, "192.0.2.7") << "typed";
    host->home(false);
    QTest::keyClick(host, Qt::Key_Delete);
    EXPECT_EQ(list->count(), 2) << "Delete in a field removes no output";
    EXPECT_EQ(dialog.Entries()[1].host, "92.0.2.7");

    QTest::keyClick(list, Qt::Key_Insert);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(QApplication::focusWidget(), dialog.ProtocolField());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->count(), 2);

    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(lights.identified.size(), 1u);
    EXPECT_EQ(lights.identified[0], std::vector<NetworkOutputConfig>{lights.reports[0].config});
    QTest::keyClick(list, Qt::Key_I, Qt::ControlModifier);  // stops it
    EXPECT_EQ(lights.stops, 1);
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(lights.saved.size(), 1u);
    EXPECT_EQ(lights.saved[0][1].host, "92.0.2.7");
}

// The picture under the details shows what the selected output sends now, cell by cell in the
// colour sent (black for a dark channel), and follows it live; an output that does not send
// shows its layout in the lamps' colours and says so. A typed strip length sets the LEDs a
// channel; one the device reported is shown and cannot be typed over. Order moves the cells.
TEST(NetworkDialogTest, PictureShowsWhatTheSelectedOutputSends) {
    ScriptedLights lights;
    NetworkOutputConfig strip = Entry(NetProtocol::Ddp);
    NetworkOutputConfig node = Entry(NetProtocol::ArtNet);
    node.layout = SlotLayout::Rgb;
    node.start = 10;
    NetworkOutputConfig wled = NewConfig(kDdpProtocol);
    wled.host = "192.0.2.20";
    lights.reports = {{strip, NetState::Sending, ConfigProblem::None},
                      {node, NetState::Sending, ConfigProblem::None},
                      {wled, NetState::Sending, ConfigProblem::None,
                       DeviceInfo{DeviceInfo::Answer::Answered, true, "Kitchen", "0.14.4", 60}}};
    for (int n = 0; n < kChannelCount; ++n) {
        lights.colors[static_cast<size_t>(n)] =
            static_cast<uint32_t>((10 + n * 13) | (200 - n * 9) << 8 | (n * 7) << 16);
        lights.sent[static_cast<size_t>(n)] = static_cast<uint32_t>(255 - n * 10) << 8;
    }
    const Language en = English();
    NetworkDialog dialog(lights, en.texts);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    LayoutPicture* picture = dialog.Picture();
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
    auto sent = [&](int ch) { return FromRgb(lights.sent[static_cast<size_t>(ch - 1)]); };

    dialog.List()->setCurrentRow(0);
    Settle();
    QCoreApplication::processEvents();
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        EXPECT_EQ(colour_at(ch - 1, ch - 1), sent(ch)) << "what channel " << ch << " sends";
    }
    EXPECT_EQ(caption->text(), Said(en, "ac129").arg(0).arg(17).arg(1).arg(0));
    lights.sent[3] = 0;  // channel 4 goes dark
    EXPECT_TRUE(WaitFor([&] { return colour_at(3, 3) == QColor(Qt::black); })) << "live";

    SetField(dialog, kLengthKey, QStringLiteral("40"));  // 18 x 2 LEDs lit, 4 dark
    EXPECT_EQ(FieldText(dialog, kPixelsKey), QStringLiteral("2"));
    EXPECT_EQ(dialog.Entries()[0].pixels, 2);
    EXPECT_EQ(dialog.Entries()[0].more.at("Length"), "40") << "kept as the output's";
    EXPECT_EQ(caption->text(), Said(en, "ac129").arg(0).arg(35).arg(2).arg(4) +
                                   QStringLiteral(". ") + Said(en, "ac228"))
        << "changed, it sends nothing yet: its layout in the lamps' colours";
    QCoreApplication::processEvents();
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        EXPECT_EQ(colour_at(2 * (ch - 1), 2 * ch - 1), lamp(ch)) << "LEDs of channel " << ch;
    }
    for (int led = 36; led < 40; ++led) {
        EXPECT_EQ(colour_at(led, led), LayoutPicture::DarkColor()) << "LED " << led;
    }
    SetField(dialog, kOrderKey, Said(en, "ac211"));  // reverse
    QCoreApplication::processEvents();
    EXPECT_EQ(colour_at(0, 1), lamp(18)) << "reversed, channel 18 first";
    EXPECT_EQ(colour_at(34, 35), lamp(1));
    EXPECT_EQ(dialog.Entries()[0].more.at("Order"), "reverse");

    dialog.List()->setCurrentRow(1);
    Settle();
    EXPECT_FALSE(dialog.Field(kLengthKey)->isVisible()) << "a DMX node has no strip";
    EXPECT_EQ(caption->text(), Said(en, "ac130").arg(10).arg(63).arg(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(colour_at(0, 8), LayoutPicture::DarkColor()) << "slots 1..9";
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        const int first = 9 + 3 * (ch - 1);  // cell 0 is slot 1
        EXPECT_EQ(colour_at(first, first + 2), sent(ch)) << "slots of channel " << ch;
    }
    EXPECT_EQ(colour_at(63, 63 + kChannelCount - 1), LayoutPicture::DarkColor())
        << "slots 64 to 81, and no more";
    EXPECT_GE(picture->CellRect(80).right(), picture->width() - 4) << "slot 81 is the last";
    SetField(dialog, kOrderKey, Said(en, "ac212"));  // mirror
    QCoreApplication::processEvents();
    EXPECT_EQ(colour_at(9, 11), lamp(1)) << "mirrored, channel 1 at both ends";
    EXPECT_EQ(colour_at(9 + 105, 9 + 107), lamp(1));
    EXPECT_EQ(colour_at(9 + 51, 9 + 56), lamp(18)) << "and 18 in the middle";

    dialog.List()->setCurrentRow(2);
    Settle();
    auto* length = qobject_cast<QLineEdit*>(dialog.Field(kLengthKey));
    EXPECT_EQ(length->text(), QStringLiteral("60")) << "the device's count";
    EXPECT_TRUE(length->isReadOnly());
    EXPECT_EQ(dialog.FieldHelp(kLengthKey)->text(), Said(en, "ac227"));
    EXPECT_EQ(picture->CellRect(59).right(), picture->width() - 3) << "the whole strip";

    dialog.List()->setCurrentRow(0);
    Settle();
    EXPECT_EQ(FieldText(dialog, kLengthKey), QStringLiteral("40"))
        << "each output keeps its length";
    int asked = 0;
    AnswerUnsaved("network-unsaved-discard", &asked);
    dialog.close();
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
              Said(language, "ac231")}) {
            EXPECT_TRUE(text.contains(said)) << file << ": " << said.toStdString();
        }
    }
}

}  // namespace
}  // namespace orbilux
