// SPDX-License-Identifier: GPL-3.0-or-later
// The interface texts of the current language and the language-file load that applies them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "model/control_board.h"
#include "settings/pref_file.h"

namespace orbilux {

// Threads: guarded by the engine mutex. Loaded on the user-interface thread; the kept texts
// (dialog, message and window titles) are read there too, and the effects-file error texts also
// by the worker.
struct LangTable {
    LangTable();  // every key at its built-in text
    // The text of a key ("ac".."ac57"): the loaded one, or the built-in one for unknown keys.
    std::string Text(std::string_view key) const;

    std::map<std::string, std::string, std::less<>> texts;  // CP1251 (or the file's 8-bit) bytes
    uint64_t generation = 0;  // bumped by every LoadLanguage: the menu is rebuilt from it
};

// Reads the group "MainWin" of `file_name` (used as a bare name) and sets every text of the table
// and of the main window's controls, built-in texts where the file has none; the selections of
// the lists stay as they were. The file is never written.
void LoadLanguage(PrefFile& file, const std::string& file_name, ControlBoard& board,
                  LangTable& table);

}  // namespace orbilux
