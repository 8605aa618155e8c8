// SPDX-License-Identifier: GPL-3.0-or-later
// An effects file chosen in the open-file dialog is used by its bare name in the working folder,
// so one from another folder is copied in first (the user opened it on purpose): otherwise every
// later start would look for it in vain.
//
// Threads: user-interface thread, without the engine mutex (the box is modal).
#pragma once

#include <string>

#include "seams/file_system.h"
#include "seams/window_host.h"
#include "settings/lang_table.h"

namespace orbilux {

enum class ChosenEffectsFile {
    Usable,      // in the working folder now (it was there, or an equal copy, or copied in)
    Unreadable,  // the chosen file cannot be read
    NameTaken,   // a different file of that name is in the working folder: both left untouched
    NotCopied,   // the copy could not be written
};

// Reads `chosen_path` and makes sure a file of its bare name and the same bytes is in the working
// folder, copying it there when the name is free.
[[nodiscard]] ChosenEffectsFile BringIntoWorkingFolder(FileSystem& files,
                                                       const std::string& chosen_path);

// The box texts, taken from the language table under the engine mutex.
struct ChosenFileBoxes {
    std::string title;
    std::string unreadable;
    std::string name_taken;
    std::string not_copied;
    static ChosenFileBoxes From(const LangTable& lang);
};

// Shows the one error box of an outcome other than Usable; true when the file may be used.
bool ReportChosenFile(ChosenEffectsFile outcome, Dialogs& dialogs, const ChosenFileBoxes& boxes);

}  // namespace orbilux
