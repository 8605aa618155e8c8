// SPDX-License-Identifier: GPL-3.0-or-later
#include "effects/effects_file_choice.h"

#include "settings/file_names.h"

namespace orbilux {

ChosenEffectsFile BringIntoWorkingFolder(FileSystem& files, const std::string& chosen_path) {
    const std::string bare = BareFileName(chosen_path);
    if (bare.empty()) {
        return ChosenEffectsFile::Unreadable;
    }
    const FileRead chosen = files.Read(chosen_path, kMaxFileBytes);
    if (!chosen.Ok()) {
        return ChosenEffectsFile::Unreadable;
    }
    // The same bytes under the bare name: the chosen file itself, or a copy made earlier.
    const FileRead here = files.Read(bare, kMaxFileBytes);
    if (here.Ok() && here.bytes == chosen.bytes) {
        return ChosenEffectsFile::Usable;
    }
    if (here.status != FileStatus::Absent) {
        return ChosenEffectsFile::NameTaken;
    }
    return files.CreateNew(bare, chosen.bytes) ? ChosenEffectsFile::Usable
                                               : ChosenEffectsFile::NotCopied;
}

ChosenFileBoxes ChosenFileBoxes::From(const LangTable& lang) {
    return ChosenFileBoxes{lang.Text("ac56"), lang.Text("ac57"), lang.Text("ac93"),
                           lang.Text("ac94")};
}

bool ReportChosenFile(ChosenEffectsFile outcome, Dialogs& dialogs, const ChosenFileBoxes& boxes) {
    switch (outcome) {
        case ChosenEffectsFile::Usable:
            return true;
        case ChosenEffectsFile::Unreadable:
            dialogs.ShowError(boxes.title, boxes.unreadable);
            return false;
        case ChosenEffectsFile::NameTaken:
            dialogs.ShowError(boxes.title, boxes.name_taken);
            return false;
        case ChosenEffectsFile::NotCopied:
            dialogs.ShowError(boxes.title, boxes.not_copied);
            return false;
    }
    return false;
}

}  // namespace orbilux
