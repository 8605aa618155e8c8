// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/lang_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "support/real_files.h"
#include "support/temp_folder.h"
#include "text/builtin_texts.h"

namespace orbilux {
namespace {

using test_support::ReadBytes;
using test_support::RealFiles;
using test_support::TempFolder;
using test_support::WriteBytes;

// Every text-bearing state of every control, to compare two boards whole.
struct ControlTexts {
    int id;
    int value;
    std::string caption;
    std::string tooltip;
    std::vector<std::string> items;
    bool operator==(const ControlTexts&) const = default;
};

std::vector<ControlTexts> Snapshot(const ControlBoard& board) {
    std::vector<ControlTexts> out;
    for (const int id : board.Ids()) {
        out.push_back({id, board.Value(id), board.Text(id), board.Tooltip(id), board.Items(id)});
    }
    return out;
}

std::string Builtin(std::string_view key) {
    return std::string(BuiltinText(key));
}

class LanguageTest : public ::testing::Test {
  protected:
    LanguageTest() { CreateMainWindowControls(board_); }

    // The board and table after a load of a file that does not exist.
    std::vector<ControlTexts> BuiltinSnapshot() {
        ControlBoard board;
        CreateMainWindowControls(board);
        LangTable table;
        PrefFile file{RealFiles()};
        LoadLanguage(file, "does-not-exist.lng", board, table);
        return Snapshot(board);
    }

    void Load(const std::string& bytes) {
        WriteBytes("L.lng", bytes);
        LoadLanguage(file_, "L.lng", board_, table_);
    }

    TempFolder folder_{TempFolder::Cwd::Enter};
    ControlBoard board_;
    LangTable table_;
    PrefFile file_{RealFiles()};
};

TEST_F(LanguageTest, NoFileGivesBuiltinTexts) {
    LoadLanguage(file_, ".lng", board_, table_);
    EXPECT_EQ(table_.generation, 1u);
    for (int mode = 0; mode < 6; ++mode) {
        EXPECT_EQ(board_.ItemText(ids::kModeList, mode), Builtin("ac" + std::to_string(15 + mode)));
    }
    for (int pin = 1; pin <= 18; ++pin) {
        EXPECT_EQ(board_.ItemText(ids::RouteListId(pin), 0), Builtin("ac15"));
        EXPECT_EQ(board_.Tooltip(ids::RouteListId(pin)), Builtin("ac50"));
    }
    EXPECT_EQ(board_.Tooltip(ids::ThresholdBarId(1)), "13 " + Builtin("ac8"));
    EXPECT_EQ(board_.Tooltip(ids::ThresholdBarId(18)), "10250 " + Builtin("ac8"));
    EXPECT_EQ(board_.Text(ids::kKeyboardToggle), Builtin("ac38"));
    EXPECT_EQ(board_.Text(ids::kInvertToggle), Builtin("ac41"));
    EXPECT_EQ(board_.Tooltip(ids::kEffectSpeedBar), Builtin("ac55"));
    EXPECT_EQ(board_.Tooltip(ids::kEffectsFileButton), Builtin("ac47"));
    EXPECT_EQ(board_.Tooltip(ids::kLanguageList), Builtin("ac49"));
    EXPECT_EQ(board_.Text(ids::kLptToggle), "LPT");
    for (const std::string_view key : LanguageKeys()) {
        EXPECT_EQ(table_.Text(key), Builtin(key)) << key;
    }
}

TEST_F(LanguageTest, KeysOutsideMainWinChangeNothing) {
    Load("ac7=Quit\nac15=None\n[Other]\nac14=Mode\n[MainWinX]\nac41=Inv\n");
    EXPECT_EQ(Snapshot(board_), BuiltinSnapshot());
    EXPECT_EQ(table_.Text("ac7"), Builtin("ac7"));
}

TEST_F(LanguageTest, HeaderAndKeysInOtherCaseCount) {
    Load("[mAINwIN]\nAC7 = Quit\nAc14=Mode\n");
    EXPECT_EQ(table_.Text("ac7"), "Quit");
    EXPECT_EQ(board_.Tooltip(ids::kModeList), "Mode");
}

TEST_F(LanguageTest, EmptyValueGivesEmptyText) {
    Load("[MainWin]\nac14=\nac38 =  \nac7\n");
    EXPECT_EQ(board_.Tooltip(ids::kModeList), "");
    EXPECT_EQ(board_.Text(ids::kKeyboardToggle), "");
    EXPECT_EQ(table_.Text("ac7"), "");
}

TEST_F(LanguageTest, OnlyAc7ChangesOnlyExitEvenAfterAnotherLanguage) {
    Load("[MainWin]\nac=Show\nac8=Hz\nac14=Mode\nac15=None\nac41=Invert\nac50=Pin\nac57=Bad\n");
    EXPECT_EQ(board_.Tooltip(ids::ThresholdBarId(1)), "13 Hz");
    Load("[MainWin]\nac7=Quit\n");
    EXPECT_EQ(table_.generation, 2u);
    EXPECT_EQ(Snapshot(board_), BuiltinSnapshot());
    for (const std::string_view key : LanguageKeys()) {
        EXPECT_EQ(table_.Text(key), key == "ac7" ? "Quit" : Builtin(key)) << key;
    }
}

TEST_F(LanguageTest, EveryKeyOfTheFileReplacesItsBuiltinText) {
    // Each key its own text, so a key that the load skips keeps its built-in one and shows.
    std::string file = "[MainWin]\n";
    for (const std::string_view key : LanguageKeys()) {
        file += std::string(key) + "=T" + std::string(key) + "\n";
    }
    Load(file);
    for (const std::string_view key : LanguageKeys()) {
        EXPECT_EQ(table_.Text(key), "T" + std::string(key)) << key;
    }
}

TEST_F(LanguageTest, Ac15RenamesModeEntryAndEveryRouteEntryZero) {
    Load("[MainWin]\nac15=None\n");
    EXPECT_EQ(board_.ItemText(ids::kModeList, 0), "None");
    EXPECT_EQ(board_.ItemText(ids::kModeList, 1), Builtin("ac16"));
    for (int pin = 1; pin <= 18; ++pin) {
        EXPECT_EQ(board_.ItemText(ids::RouteListId(pin), 0), "None");
        EXPECT_EQ(board_.ItemText(ids::RouteListId(pin), 1), "1");
    }
}

TEST_F(LanguageTest, SelectionsKeptAcrossLoad) {
    board_.SetValue(ids::kModeList, 2);
    board_.AddItem(ids::kLanguageList, "English");
    board_.AddItem(ids::kLanguageList, "L");
    board_.SetValue(ids::kLanguageList, 1);
    board_.AddItem(ids::kEffectList, "e0");
    board_.AddItem(ids::kEffectList, "e1");
    board_.SetValue(ids::kEffectList, 1);
    board_.AddItem(ids::kPresetList, "p");  // no selection
    for (int pin = 1; pin <= 18; ++pin) {
        board_.SetValue(ids::RouteListId(pin), pin % 3 == 0 ? -1 : pin);
    }
    const std::vector<ControlTexts> before = Snapshot(board_);
    Load("[MainWin]\nac15=None\nac17=Auto\n");
    const std::vector<ControlTexts> after = Snapshot(board_);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].value, before[i].value) << "control " << before[i].id;
    }
    EXPECT_EQ(board_.Text(ids::kModeList), "Auto");
}

TEST_F(LanguageTest, UnreadKeysHaveNoEffect) {
    std::string bytes = "[MainWin]\n";
    for (int k = 22; k <= 33; ++k) {
        bytes += "ac" + std::to_string(k) + "=X\n";
    }
    Load(bytes);
    EXPECT_EQ(Snapshot(board_), BuiltinSnapshot());
    EXPECT_EQ(table_.texts.count("ac22"), 0u);
}

TEST_F(LanguageTest, KeptTextsStoredAndFileUntouched) {
    const std::string bytes =
        "; odd file\n  [MainWin]  \nac9=Open\nac10 = Effects|*.sdu\nac56=Error!\nac57 = Unread "
        "\nac51=Authors\n\n";
    Load(bytes);
    EXPECT_EQ(table_.Text("ac9"), "Open");
    EXPECT_EQ(table_.Text("ac10"), "Effects|*.sdu");
    EXPECT_EQ(table_.Text("ac56"), "Error!");
    EXPECT_EQ(table_.Text("ac57"), "Unread");
    EXPECT_EQ(table_.Text("ac51"), "Authors");
    EXPECT_EQ(table_.Text("ac52"), Builtin("ac52"));
    EXPECT_EQ(ReadBytes("L.lng"), bytes);
}

TEST_F(LanguageTest, NameWithPathOpensBareNameHere) {
    WriteBytes("a.lng", "[MainWin]\nac7=Here\n");
    std::filesystem::create_directory("sub");
    std::filesystem::current_path("sub");
    WriteBytes("a.lng", "[MainWin]\nac7=Inside\n");
    LoadLanguage(file_, "..\\..\\a.lng", board_, table_);
    EXPECT_EQ(table_.Text("ac7"), "Inside");
    LoadLanguage(file_, "../a.lng", board_, table_);
    EXPECT_EQ(table_.Text("ac7"), "Inside");
    std::filesystem::current_path(folder_.path());
}

}  // namespace
}  // namespace orbilux
