// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/lang_table.h"

#include <array>
#include <vector>

#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "settings/file_names.h"
#include "text/builtin_texts.h"

namespace orbilux {

namespace {

constexpr std::string_view kLanguageGroup = "MainWin";

// Reads one key (built-in text when missing) and records it in the table.
std::string Read(const PrefFile& file, LangTable& table, std::string_view key) {
    std::string text = file.GetText(key, BuiltinText(key));
    table.texts.insert_or_assign(std::string(key), text);
    return text;
}

struct ToolTip {
    int id;
    std::string_view key;
};

}  // namespace

LangTable::LangTable() {
    for (const std::string_view key : LanguageKeys()) {
        texts.emplace(std::string(key), std::string(BuiltinText(key)));
    }
}

std::string LangTable::Text(std::string_view key) const {
    const auto it = texts.find(key);
    return it != texts.end() ? it->second : std::string(BuiltinText(key));
}

void LoadLanguage(PrefFile& file, const std::string& file_name, ControlBoard& board,
                  LangTable& table) {
    // Replacing entry texts must not move any list's selection: note them all first.
    std::vector<int> lists = {ids::kModeList, ids::kLanguageList, ids::kEffectList};
    for (int pin = 1; pin <= 18; ++pin) {
        lists.push_back(ids::RouteListId(pin));
    }
    lists.push_back(ids::kPresetList);
    std::vector<int> selected;
    for (const int id : lists) {
        selected.push_back(board.Value(id));
    }

    // A missing file or group leaves the reads below at their built-in texts.
    file.Open(BareFileName(file_name));
    file.SelectGroup(kLanguageGroup);

    // The menu texts; the menu itself is rebuilt from the table when `generation` moves.
    for (const std::string_view key : {"ac", "ac1", "ac2", "ac3", "ac4", "ac5", "ac6", "ac7"}) {
        Read(file, table, key);
    }
    // The sound-input submenu and the tray tooltip's sound state.
    for (const std::string_view key : {"ac58", "ac59", "ac60", "ac61"}) {
        Read(file, table, key);
    }
    // Kept texts, used when their dialog, message or window is shown.
    for (const std::string_view key : {"ac8", "ac9", "ac10", "ac11", "ac12", "ac13", "ac56", "ac57",
                                       "ac51", "ac52", "ac53", "ac54", "ac93", "ac94", "ac95"}) {
        Read(file, table, key);
    }
    // The keyboard lamps' note when they cannot be driven.
    Read(file, table, "ac98");
    // The desktop's names of the hot keys (the portal's shortcuts).
    for (const std::string_view key : {"ac99", "ac100", "ac101"}) {
        Read(file, table, key);
    }
    // The network lights menu item, dialog and statuses.
    for (int n = 62; n <= 92; ++n) {
        Read(file, table, "ac" + std::to_string(n));
    }
    for (const std::string_view key : {"ac96", "ac97"}) {  // past the network outputs' bounds
        Read(file, table, key);
    }
    // Multicast columns, and what an empty Host of a sound-sync output sends to.
    for (const std::string_view key : {"ac102", "ac103", "ac104"}) {
        Read(file, table, key);
    }
    // The network dialog's explanations, its test and unsaved-changes question, its layout
    // picture, and the tray tooltip's network line; then sACN priority, the statuses of
    // overlapping outputs and keys out of range, and the interface sent on.
    for (int n = 105; n <= 137; ++n) {
        Read(file, table, "ac" + std::to_string(n));
    }
    // What the devices say, the statuses that tell why nothing arrives, and Find.
    for (int n = 138; n <= 155; ++n) {
        Read(file, table, "ac" + std::to_string(n));
    }
    // A command's answer to a poster that asked: why it did not apply, or never ran.
    for (const std::string_view key : {"ac156", "ac157", "ac158"}) {
        Read(file, table, key);
    }
    // What sACN priority does.
    Read(file, table, "ac159");
    // Sound and lights in step: its dialog, the figure in use, the tray tooltip's line.
    for (int n = 160; n <= 175; ++n) {
        Read(file, table, "ac" + std::to_string(n));
    }
    // A strip shorter than its output, Save with a row that cannot run, the Protocol and Test
    // tooltips, the interface that multicast without a route needs.
    for (int n = 176; n <= 181; ++n) {
        Read(file, table, "ac" + std::to_string(n));
    }
    // A network output's Delay: its column, tooltip and problems.
    for (int n = 182; n <= 185; ++n) {
        Read(file, table, "ac" + std::to_string(n));
    }
    // The phone remote: its window, its menu item and its page.
    for (int n = 186; n <= 206; ++n) {
        Read(file, table, "ac" + std::to_string(n));
    }
    // The network dialog's list with details (Order, Length, the fields' units, Test this,
    // Identify, the Pixels tooltip with auto, the picture's caption, the status marks), ac207..229;
    // Find's window (how many answered, the added mark), ac230..231; outputs of one universe whose
    // priorities differ, ac232; sound sync's Targets and what each WLED says of its sync,
    // ac233..239; the remote's token file that cannot be written, ac240..241.
    for (int n = 207; n <= 241; ++n) {
        Read(file, table, "ac" + std::to_string(n));
    }

    board.SetTooltip(ids::kEffectSpeedBar, Read(file, table, "ac55"));
    board.SetTooltip(ids::kModeList, Read(file, table, "ac14"));
    for (int mode = 0; mode < 6; ++mode) {
        board.SetItemText(ids::kModeList, mode,
                          Read(file, table, "ac" + std::to_string(15 + mode)));
    }
    const std::array<ToolTip, 5> bar_tips = {{{ids::kEffectList, "ac21"},
                                              {ids::kBrightnessBar, "ac34"},
                                              {ids::kStepBar, "ac35"},
                                              {ids::kLevelBar, "ac36"},
                                              {ids::kAruBar, "ac37"}}};
    for (const ToolTip& t : bar_tips) {
        board.SetTooltip(t.id, Read(file, table, t.key));
    }
    board.SetCaption(ids::kKeyboardToggle, Read(file, table, "ac38"));
    board.SetTooltip(ids::kKeyboardToggle, Read(file, table, "ac39"));
    board.SetTooltip(ids::kLptToggle, Read(file, table, "ac40"));
    board.SetCaption(ids::kInvertToggle, Read(file, table, "ac41"));
    board.SetTooltip(ids::kInvertToggle, Read(file, table, "ac42"));
    const std::array<ToolTip, 7> button_tips = {{{ids::kExpandButton, "ac43"},
                                                 {ids::kMidThresholdButton, "ac44"},
                                                 {ids::kAutostartAddButton, "ac45"},
                                                 {ids::kAutostartRemoveButton, "ac46"},
                                                 {ids::kEffectsFileButton, "ac47"},
                                                 {ids::kPresetList, "ac48"},
                                                 {ids::kLanguageList, "ac49"}}};
    for (const ToolTip& t : button_tips) {
        board.SetTooltip(t.id, Read(file, table, t.key));
    }
    for (int pin = 1; pin <= 18; ++pin) {
        board.SetItemText(ids::RouteListId(pin), 0, Read(file, table, "ac15"));
        board.SetTooltip(ids::RouteListId(pin), Read(file, table, "ac50"));
    }

    const std::string unit = table.Text("ac8");
    for (int n = 1; n <= kChannelCount; ++n) {
        board.SetTooltip(ids::ThresholdBarId(n), ThresholdTooltip(n, unit));
    }

    file.Close();  // nothing written: the file stays untouched

    for (size_t i = 0; i < lists.size(); ++i) {
        board.SetValue(lists[i], selected[i]);
    }
    ++table.generation;
}

}  // namespace orbilux
