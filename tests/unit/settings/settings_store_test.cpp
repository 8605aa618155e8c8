// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_store.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "settings/file_names.h"
#include "support/real_files.h"
#include "support/temp_folder.h"

namespace orbilux {
namespace {

using test_support::ReadBytes;
using test_support::RealFiles;
using test_support::TempFolder;
using test_support::WriteBytes;

struct BareNameCase {
    std::string name;
    std::string expected;
};

class BareFileNameRule : public ::testing::TestWithParam<BareNameCase> {};

TEST_P(BareFileNameRule, StaysInTheFolder) {
    EXPECT_EQ(BareFileName(GetParam().name), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BareFileNameRule,
    ::testing::Values(BareNameCase{"a.patt", "a.patt"}, BareNameCase{"../../x", "x"},
                      BareNameCase{"/etc/passwd", "passwd"}, BareNameCase{"..\\..\\a", "a"},
                      BareNameCase{"C:\\Windows\\x.sdu", "x.sdu"}, BareNameCase{"..", ""},
                      BareNameCase{".", ""}, BareNameCase{"dir/..", ""}, BareNameCase{"x/", ""},
                      BareNameCase{"", ""}, BareNameCase{"...", "..."},
                      BareNameCase{std::string("ok\0/../../etc/passwd", 20), "ok"},
                      BareNameCase{std::string("\0x", 2), ""}));

// The controls as start-up leaves them before the settings are read.
class StoreTest : public ::testing::Test {
  protected:
    StoreTest() { CreateMainWindowControls(board_); }

    TempFolder folder_{TempFolder::Cwd::Enter};
    ControlBoard board_;
    SettingsValues values_;
    PrefFile file_{RealFiles()};
};

// Pseudo control ids for the values that are not controls.
constexpr int kCmuMode = -1;
constexpr int kEffectSelection = -2;

struct PresetKeyCase {
    const char* preset;  // contents of the preset file
    int target;          // control id, or kCmuMode / kEffectSelection
    int expected;
};

class PresetKeys : public StoreTest, public ::testing::WithParamInterface<PresetKeyCase> {};

TEST_P(PresetKeys, DefaultsAndClamps) {
    WriteBytes("p.patt", GetParam().preset);
    board_.AddItem(ids::kPresetList, "p");
    board_.SetValue(ids::kPresetList, 0);
    ASSERT_TRUE(LoadPreset(file_, board_, values_));
    const int got = GetParam().target == kCmuMode           ? values_.cmu_mode
                    : GetParam().target == kEffectSelection ? values_.effect_selection
                                                            : board_.Value(GetParam().target);
    EXPECT_EQ(got, GetParam().expected) << GetParam().preset;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresetKeys,
    ::testing::Values(
        // A missing numeric key reads as 0, not as the control's start value.
        PresetKeyCase{"", ids::kLevelBar, 0}, PresetKeyCase{"", ids::kAruBar, 1},
        PresetKeyCase{"", ids::kBrightnessBar, 0}, PresetKeyCase{"", ids::kStepBar, 0},
        PresetKeyCase{"Level=100", ids::kLevelBar, 60},
        PresetKeyCase{"Level=-5", ids::kLevelBar, 0},
        PresetKeyCase{"Level=4294967301", ids::kLevelBar, 60},  // saturates, does not wrap
        PresetKeyCase{"ARU=0", ids::kAruBar, 1}, PresetKeyCase{"ARU=99", ids::kAruBar, 60},
        PresetKeyCase{"Bright=16", ids::kBrightnessBar, 15},
        PresetKeyCase{"Step=300", ids::kStepBar, 255},
        PresetKeyCase{"Step=$7F", ids::kStepBar, 127}, PresetKeyCase{"EFFECT CMU=257", kCmuMode, 1},
        PresetKeyCase{"EFFECT CMU=257", ids::kModeList, 1},
        PresetKeyCase{"EFFECT CMU=255", kCmuMode, -1},
        PresetKeyCase{"EFFECT CMU=255", ids::kModeList, -1},
        PresetKeyCase{"EFFECT CMU=6", ids::kModeList, -1},
        PresetKeyCase{"EFFECT CMU=5", ids::kModeList, 5},
        PresetKeyCase{"EFFECT SDU=300", kEffectSelection, 44},
        PresetKeyCase{"EFFECT SDU=-1", kEffectSelection, 255},
        PresetKeyCase{"", ids::kEffectSpeedBar, 2},
        PresetKeyCase{"EFFECT DELAY=abc", ids::kEffectSpeedBar, 0},
        PresetKeyCase{"EFFECT DELAY=9", ids::kEffectSpeedBar, 5},
        // EFFECT DELAY is read as a plain decimal, so a hexadecimal text gives 0.
        PresetKeyCase{"EFFECT DELAY=$3", ids::kEffectSpeedBar, 0}));

struct StartupKeyCase {
    const char* settings;  // contents of setting.dat
    int control;
    int expected;
};

class StartupKeys : public StoreTest, public ::testing::WithParamInterface<StartupKeyCase> {};

TEST_P(StartupKeys, DefaultsAndClamps) {
    WriteBytes(kSettingsFile, GetParam().settings);
    for (int n = 1; n <= 18; ++n) {
        board_.SetValue(ids::RouteListId(n), 4);
    }
    ReadStartupControls(file_, board_);
    EXPECT_EQ(board_.Value(GetParam().control), GetParam().expected) << GetParam().settings;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupKeys,
    ::testing::Values(StartupKeyCase{"fr4=7", ids::ThresholdBarId(5), 0},  // not 15
                      StartupKeyCase{"fr5=40", ids::ThresholdBarId(5), 39},
                      StartupKeyCase{"fr18=-3", ids::ThresholdBarId(18), 0},
                      StartupKeyCase{"", ids::RouteListId(3), 0},
                      StartupKeyCase{"OUT3=19", ids::RouteListId(3), -1},
                      StartupKeyCase{"OUT3=-1", ids::RouteListId(3), -1},
                      StartupKeyCase{"OUT3=-2", ids::RouteListId(3), -1},
                      StartupKeyCase{"OUT3=4294967298", ids::RouteListId(3), -1},
                      StartupKeyCase{"OUT3=18", ids::RouteListId(3), 18},
                      StartupKeyCase{"KEY_LED=5", ids::kKeyboardToggle, 1},
                      StartupKeyCase{"LPT_LED=1", ids::kLptToggle, 1},
                      StartupKeyCase{"Invert=0", ids::kInvertToggle, 0},
                      StartupKeyCase{"Invert=1", ids::kInvertToggle, 1}));

TEST_F(StoreTest, StartupSettingsReadNumbersAndNames) {
    WriteBytes(kSettingsFile,
               "X_form = -20\r\nY_form=300\r\nPID=$1F\r\nVID = 4660\r\nPreset=Rock\r\n"
               "Language=English\r\nAudioSource = alsa_input.usb-Mic:1/x\r\n");
    ReadStartupSettings(file_, values_);
    EXPECT_EQ(values_.window_x, -20);
    EXPECT_EQ(values_.window_y, 300);
    EXPECT_EQ(values_.product_id, 31);
    EXPECT_EQ(values_.vendor_id, 4660);
    EXPECT_EQ(values_.preset_name, "Rock");
    EXPECT_EQ(values_.language_name, "English");
    EXPECT_EQ(values_.audio_source, "alsa_input.usb-Mic:1/x");  // a source name, kept whole
}

// The menu's choice of sound source: before, chosen name, after (nullopt: no file).
struct AudioSourceCase {
    std::optional<std::string> before;
    std::string name;
    std::optional<std::string> after;
};

TEST_F(StoreTest, ChosenAudioSourceWrittenOrRemovedKeepingTheRest) {
    const AudioSourceCase cases[] = {
        {"; note\r\nPreset = A\r\n", "b.monitor",
         "; note\r\nPreset = A\r\nAudioSource = b.monitor\r\n"},
        {"AudioSource = a.monitor\r\nPreset = A\r\n", "@DEFAULT_MONITOR@",
         "AudioSource = @DEFAULT_MONITOR@\r\nPreset = A\r\n"},
        {"AudioSource = a.monitor\r\nPreset = A\r\n", "", "Preset = A\r\n"},
        {"Preset=A\n", "", "Preset=A\n"},  // nothing to remove: not rewritten
        {std::nullopt, "", std::nullopt},
        {std::nullopt, "x", "AudioSource = x\r\n"},
    };
    for (const AudioSourceCase& c : cases) {
        std::filesystem::remove(kSettingsFile);
        if (c.before) {
            WriteBytes(kSettingsFile, *c.before);
        }
        SaveAudioSource(file_, c.name);
        EXPECT_EQ(ReadBytes(kSettingsFile), c.after) << c.name;
        values_ = {};
        ReadStartupSettings(file_, values_);
        EXPECT_EQ(values_.audio_source, c.name);
    }
}

TEST_F(StoreTest, LightDelayReadClampedAndWrittenOnlyWhenSaved) {
    struct Case {
        const char* file;
        LightDelaySetting read;
    };
    const Case cases[] = {
        {"Preset = A\r\n", {true, 0, 0}},  // an old file: auto, no trim
        {"LightDelay = auto\r\nLightDelayTrim = 40\r\n", {true, 0, 40}},
        {"LightDelay = AUTO\r\n", {true, 0, 0}},
        {"LightDelay = 150\r\n", {false, 150, 0}},
        {"LightDelay = 0\r\n", {false, 0, 0}},
        {"LightDelay = 9000\r\nLightDelayTrim = -900\r\n", {false, 2000, -250}},
        {"LightDelay = -5\r\nLightDelayTrim = 501\r\n", {false, 0, 500}},
        {"LightDelay = soon\r\n", {true, 0, 0}},  // not a number: auto
    };
    for (const Case& c : cases) {
        WriteBytes(kSettingsFile, c.file);
        values_ = {};
        ReadStartupSettings(file_, values_);
        EXPECT_EQ(values_.light_delay, c.read) << c.file;
    }

    // Neither key set: the exit's save writes the file back byte for byte.
    const std::string old = "; note\r\nPreset = A\r\nLanguage = B\r\nInvert = 0\r\n";
    WriteBytes(kSettingsFile, old);
    values_ = {};
    ReadStartupSettings(file_, values_);
    EXPECT_EQ(ReadBytes(kSettingsFile), old);  // reading writes nothing
    values_.preset_name = "A";
    values_.language_name = "B";
    SaveSettings(file_, board_, values_, std::nullopt);
    const std::optional<std::string> after_exit = ReadBytes(kSettingsFile);
    ASSERT_TRUE(after_exit);
    EXPECT_EQ(after_exit->find("LightDelay"), std::string::npos);
    ReadStartupSettings(file_, values_);
    SaveSettings(file_, board_, values_, std::nullopt);
    EXPECT_EQ(ReadBytes(kSettingsFile), after_exit);

    // Saved by the user: written, kept by the exit's save, read back as saved.
    for (const LightDelaySetting& saved :
         {LightDelaySetting{false, 320, 0}, LightDelaySetting{true, 0, -60}}) {
        SaveLightDelay(file_, saved);
        SaveSettings(file_, board_, values_, std::nullopt);
        SettingsValues next;
        ReadStartupSettings(file_, next);
        EXPECT_EQ(next.light_delay, saved);
    }
    EXPECT_NE(ReadBytes(kSettingsFile)->find("LightDelay = auto\r\nLightDelayTrim = -60\r\n"),
              std::string::npos);
}

TEST_F(StoreTest, RemoteReadAndWrittenOnlyWhenChanged) {
    struct Case {
        const char* file;
        RemoteSetting read;
    };
    const Case cases[] = {
        {"Preset = A\r\n", {false, false, 8431}},  // an old file: off, this computer only
        {"Remote = 1\r\nRemoteLan = 1\r\nRemotePort = 9000\r\n", {true, true, 9000}},
        {"Remote = 2\r\nRemoteLan = -1\r\n", {false, false, 8431}},  // only 1 turns it on
        {"RemotePort = 0\r\n", {false, false, 8431}},
        {"RemotePort = 70000\r\n", {false, false, 8431}},
        {"RemotePort = 65535\r\n", {false, false, 65535}},
    };
    for (const Case& c : cases) {
        WriteBytes(kSettingsFile, c.file);
        values_ = {};
        ReadStartupSettings(file_, values_);
        EXPECT_EQ(values_.remote, c.read) << c.file;
    }

    // Never changed: the exit's save writes an old file back byte for byte.
    const std::string old = "; note\r\nPreset = A\r\nLanguage = B\r\nInvert = 0\r\n";
    WriteBytes(kSettingsFile, old);
    values_ = {};
    ReadStartupSettings(file_, values_);
    values_.preset_name = "A";
    values_.language_name = "B";
    SaveSettings(file_, board_, values_, std::nullopt);
    const std::optional<std::string> after_exit = ReadBytes(kSettingsFile);
    ASSERT_TRUE(after_exit);
    EXPECT_EQ(after_exit->find("Remote"), std::string::npos);

    const RemoteSetting saved{true, true, 8500};
    SaveRemote(file_, saved);
    SaveSettings(file_, board_, values_, std::nullopt);
    SettingsValues next;
    ReadStartupSettings(file_, next);
    EXPECT_EQ(next.remote, saved);
    EXPECT_NE(
        ReadBytes(kSettingsFile)->find("Remote = 1\r\nRemoteLan = 1\r\nRemotePort = 8500\r\n"),
        std::string::npos);
}

TEST_F(StoreTest, MissingSettingsFileLeavesValuesAndCreatesNothing) {
    values_.preset_name = "kept";
    ReadStartupSettings(file_, values_);
    ReadStartupControls(file_, board_);
    EXPECT_EQ(values_.preset_name, "kept");
    EXPECT_EQ(board_.Value(ids::ThresholdBarId(1)), 15);
    EXPECT_FALSE(LoadThresholds(file_, board_, values_));
    EXPECT_EQ(values_.thresholds_loaded, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

TEST_F(StoreTest, ColorsOfPresentAndMissingFile) {
    IndicatorColors colors;
    colors.lamps.fill(1);
    LoadColors(file_, colors);
    EXPECT_EQ(colors.lamps[0], 12303291u);  // grey off colour without a file
    EXPECT_EQ(colors.lamps[18], 255u);

    WriteBytes(kColorsFile, "5=65535\r\nSpectrColor=123\r\n");
    LoadColors(file_, colors);
    EXPECT_EQ(colors.lamps[0], 255u);  // red, not grey, when the file lacks "0"
    EXPECT_EQ(colors.lamps[5], 65535u);
    EXPECT_EQ(colors.lamps[6], 255u);
    EXPECT_EQ(colors.spectr, 123u);
    EXPECT_EQ(colors.bk_spectr, 7039851u);
    EXPECT_EQ(colors.br_led, 13619151u);
    EXPECT_EQ(colors.gd_spectr, 13619151u);
}

TEST_F(StoreTest, LampColorWrittenOnlyIntoExistingFile) {
    IndicatorColors colors;
    EXPECT_FALSE(StoreLampColor(file_, colors, 3, 4242));
    EXPECT_EQ(colors.lamps[3], 255u);
    EXPECT_FALSE(std::filesystem::exists(kColorsFile));

    WriteBytes(kColorsFile, "0=1\r\n");
    EXPECT_FALSE(StoreLampColor(file_, colors, 19, 4242));
    EXPECT_FALSE(StoreLampColor(file_, colors, 0, 4242));
    EXPECT_TRUE(StoreLampColor(file_, colors, 3, 4242));
    EXPECT_EQ(colors.lamps[3], 4242u);
    EXPECT_EQ(ReadBytes(kColorsFile), "0 = 1\r\n3 = 4242\r\n");
}

TEST_F(StoreTest, WindowPositionWrittenUnlessMinimised) {
    WriteWindowPosition(file_, Point{-32000, -32000});
    EXPECT_FALSE(std::filesystem::exists(kSettingsFile));
    WriteBytes(kSettingsFile, "Preset=A\r\n");
    WriteWindowPosition(file_, Point{-32000, 5});
    EXPECT_EQ(ReadBytes(kSettingsFile), "Preset=A\r\n");
    WriteWindowPosition(file_, Point{12, -7});
    EXPECT_EQ(ReadBytes(kSettingsFile), "Preset = A\r\nX_form = 12\r\nY_form = -7\r\n");
}

TEST_F(StoreTest, ThresholdsSavedOnlyInManualModeAndLoadedBack) {
    for (int n = 1; n <= 18; ++n) {
        board_.SetValue(ids::ThresholdBarId(n), n);
    }
    values_.cmu_mode = 2;
    SaveThresholds(file_, board_, values_);
    EXPECT_FALSE(std::filesystem::exists(kSettingsFile));

    values_.cmu_mode = 1;
    SaveThresholds(file_, board_, values_);
    std::string expected;
    for (int n = 1; n <= 18; ++n) {
        expected += "fr" + std::to_string(n) + " = " + std::to_string(n) + "\r\n";
    }
    EXPECT_EQ(ReadBytes(kSettingsFile), expected);

    for (int n = 1; n <= 18; ++n) {
        board_.SetValue(ids::ThresholdBarId(n), 0);
    }
    ASSERT_TRUE(LoadThresholds(file_, board_, values_));
    EXPECT_EQ(values_.thresholds_loaded, 1);
    EXPECT_EQ(board_.Value(ids::ThresholdBarId(1)), 1);
    EXPECT_EQ(board_.Value(ids::ThresholdBarId(18)), 18);
}

TEST_F(StoreTest, SaveSettingsOrderWithWindowPosition) {
    board_.AddItem(ids::kPresetList, "Rock");
    board_.SetValue(ids::kPresetList, 0);
    board_.AddItem(ids::kLanguageList, "English");
    board_.SetValue(ids::kLanguageList, 0);
    board_.SetValue(ids::RouteListId(2), 7);
    board_.SetValue(ids::kLptToggle, 1);
    board_.SetValue(ids::kInvertToggle, 1);
    SaveSettings(file_, board_, values_, Point{100, 200});
    std::string expected;
    for (int n = 1; n <= 18; ++n) {
        expected += "OUT" + std::to_string(n) + (n == 2 ? " = 7\r\n" : " = -1\r\n");
    }
    expected +=
        "KEY_LED = 0\r\nLPT_LED = 1\r\nX_form = 100\r\nY_form = 200\r\nPreset = Rock\r\n"
        "Language = English\r\nInvert = 1\r\n";
    EXPECT_EQ(ReadBytes(kSettingsFile), expected);
}

// First start with no files at all, then the first exit from the menu.
TEST_F(StoreTest, FirstExitWithNoFilesByteForByte) {
    IndicatorColors colors;
    ReadStartupSettings(file_, values_);
    LoadColors(file_, colors);
    FillFileLists(RealFiles(), board_, folder_.path().string(), values_);
    EXPECT_FALSE(LoadPreset(file_, board_, values_));
    ReadStartupControls(file_, board_);
    EXPECT_EQ(board_.Value(ids::kLevelBar), 35);
    EXPECT_EQ(board_.Value(ids::kAruBar), 35);
    EXPECT_EQ(board_.Value(ids::kBrightnessBar), 11);
    EXPECT_EQ(board_.Value(ids::kStepBar), 40);
    EXPECT_EQ(values_.cmu_mode, 0);
    EXPECT_EQ(colors.lamps[0], 12303291u);
    EXPECT_EQ(colors.lamps[1], 255u);
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));

    values_.level = 35;
    values_.aru = 35;
    SaveThresholds(file_, board_, values_);
    SaveSettings(file_, board_, values_, std::nullopt);
    SavePreset(file_, board_, values_);

    std::string settings;
    for (int n = 1; n <= 18; ++n) {
        settings += "OUT" + std::to_string(n) + " = -1\r\n";
    }
    settings += "KEY_LED = 0\r\nLPT_LED = 0\r\nPreset = \r\nLanguage = \r\nInvert = 0\r\n";
    EXPECT_EQ(ReadBytes(kSettingsFile), settings);
    EXPECT_EQ(ReadBytes(".patt"),
              "Bright = 11\r\nStep = 40\r\nLevel = 35\r\nARU = 35\r\nEFFECT CMU = 0\r\n"
              "EFFECT SDU = 0\r\nEFFECT FILE = effect.sdu\r\nEFFECT DELAY = 0\r\n");

    // The next start lists that file as a preset with an empty name and selects it.
    SettingsValues next;
    ReadStartupSettings(file_, next);
    FillFileLists(RealFiles(), board_, folder_.path().string(), next);
    EXPECT_EQ(board_.Items(ids::kPresetList), std::vector<std::string>{""});
    EXPECT_EQ(board_.Value(ids::kPresetList), 0);
    EXPECT_TRUE(LoadPreset(file_, board_, next));
}

TEST_F(StoreTest, PresetSavedAndLoadedBack) {
    values_.preset_name = "A";
    values_.level = 50;
    values_.aru = 12;
    values_.cmu_mode = 3;
    values_.effect_selection = 7;
    values_.effect_file_name = "mine.sdu";
    board_.SetValue(ids::kBrightnessBar, 4);
    board_.SetValue(ids::kStepBar, 200);
    board_.SetValue(ids::kEffectSpeedBar, 5);
    SavePreset(file_, board_, values_);

    SettingsValues loaded;
    ControlBoard board;
    CreateMainWindowControls(board);
    board.AddItem(ids::kPresetList, "A");
    board.SetValue(ids::kPresetList, 0);
    ASSERT_TRUE(LoadPreset(file_, board, loaded));
    EXPECT_EQ(board.Value(ids::kLevelBar), 50);
    EXPECT_EQ(board.Value(ids::kAruBar), 12);
    EXPECT_EQ(board.Value(ids::kBrightnessBar), 4);
    EXPECT_EQ(board.Value(ids::kStepBar), 200);
    EXPECT_EQ(board.Value(ids::kEffectSpeedBar), 5);
    EXPECT_EQ(board.Value(ids::kModeList), 3);
    EXPECT_EQ(loaded.cmu_mode, 3);
    EXPECT_EQ(loaded.effect_selection, 7);
    EXPECT_EQ(loaded.effect_file_name, "mine.sdu");
}

TEST_F(StoreTest, FileListsInListingOrderWithExactSelection) {
    for (const char* name :
         {"Rock.patt", "b.patt", "x.lng", "English.lng", "notes.txt", "a.patt.bak", "X.LNG"}) {
        WriteBytes(name, "");
    }
    std::filesystem::create_directory("dir.patt");
    values_.preset_name = "rock";  // differs only in case: no selection
    values_.language_name = "English";
    FillFileLists(RealFiles(), board_, folder_.path().string(), values_);
    FillFileLists(RealFiles(), board_, folder_.path().string(),
                  values_);  // cleared first, no duplicates

    std::vector<std::string> presets;
    std::vector<std::string> languages;
    DIR* dir = opendir(folder_.path().c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if (n == "Rock.patt" || n == "b.patt") {
            presets.push_back(n.substr(0, n.size() - 5));
        } else if (n == "x.lng" || n == "English.lng") {
            languages.push_back(n.substr(0, n.size() - 4));
        }
    }
    closedir(dir);
    EXPECT_EQ(board_.Items(ids::kPresetList), presets);
    EXPECT_EQ(board_.Items(ids::kLanguageList), languages);
    EXPECT_EQ(board_.Value(ids::kPresetList), -1);
    EXPECT_EQ(board_.Text(ids::kLanguageList), "English");

    // Without a selection the preset opened is ".patt".
    WriteBytes(".patt", "Level=5\r\n");
    ASSERT_TRUE(LoadPreset(file_, board_, values_));
    EXPECT_EQ(board_.Value(ids::kLevelBar), 5);
}

TEST(StoreHostileNames, NeverReachOutsideTheFolder) {
    TempFolder root{TempFolder::Cwd::Enter};
    std::filesystem::create_directories("a/b/work");
    std::filesystem::current_path("a/b/work");
    ControlBoard board;
    CreateMainWindowControls(board);
    SettingsValues values;
    PrefFile file{RealFiles()};

    WriteBytes(kSettingsFile, "Preset = ../../x\r\nLanguage = ..\\..\\a\r\n");
    ReadStartupSettings(file, values);
    EXPECT_EQ(values.preset_name, "x");
    EXPECT_EQ(values.language_name, "a");
    SavePreset(file, board, values);
    EXPECT_TRUE(std::filesystem::exists("x.patt"));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "a" / "x.patt"));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "x.patt"));

    // A preset whose list text holds a path, naming an effects file outside.
    WriteBytes(root.path() / "evil.patt", "Level=60\r\n");
    WriteBytes("evil.patt", "Level=7\r\nEFFECT FILE = /etc/passwd\r\n");
    board.AddItem(ids::kPresetList, "../../../evil");
    board.SetValue(ids::kPresetList, 0);
    ASSERT_TRUE(LoadPreset(file, board, values));
    EXPECT_EQ(board.Value(ids::kLevelBar), 7);
    EXPECT_EQ(values.effect_file_name, "passwd");

    WriteBytes("evil.patt", "EFFECT FILE = ..\r\n");
    ASSERT_TRUE(LoadPreset(file, board, values));
    EXPECT_EQ(values.effect_file_name, "");
}

}  // namespace
}  // namespace orbilux
