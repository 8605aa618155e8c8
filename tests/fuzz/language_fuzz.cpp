// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a language file, applied to a fresh main window with every control.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "settings/lang_table.h"
#include "support/real_files.h"
#include "support/temp_folder.h"

namespace {

using orbilux::test_support::ReadBytes;
using orbilux::test_support::TempFolder;
using orbilux::test_support::WriteBytes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One folder in memory for the whole run, removed at exit.
    static const TempFolder scratch(TempFolder::Cwd::Keep, TempFolder::Place::Memory);
    // Language files are opened by bare name in the working folder; the fuzzer's own corpus and
    // artefact paths stay relative to where it was started, so go back afterwards.
    const int start_folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (start_folder < 0 || chdir(scratch.path().c_str()) != 0) {
        std::abort();
    }
    const std::string name = "fuzz.lng";
    WriteBytes(name, std::string_view(reinterpret_cast<const char*>(data), size));

    orbilux::ControlBoard board;
    orbilux::CreateMainWindowControls(board);
    board.SetValue(orbilux::ids::kModeList, 3);
    board.SetValue(orbilux::ids::RouteListId(7), 12);
    orbilux::LangTable table;
    orbilux::PrefFile file(orbilux::test_support::RealFiles());
    orbilux::LoadLanguage(file, name, board, table);

    // A language file is only read, and a load changes texts, never selections or items.
    const std::string after = ReadBytes(name).value_or("");
    if (after != std::string(reinterpret_cast<const char*>(data), size) ||
        board.Value(orbilux::ids::kModeList) != 3 ||
        board.Value(orbilux::ids::RouteListId(7)) != 12 ||
        board.ItemCount(orbilux::ids::kModeList) != 6 ||
        board.ItemText(orbilux::ids::kModeList, 0) != table.Text("ac15") ||
        board.Tooltip(orbilux::ids::ThresholdBarId(1)) != "13 " + table.Text("ac8")) {
        std::abort();
    }
    if (fchdir(start_folder) != 0) {
        std::abort();
    }
    close(start_folder);
    return 0;
}
