// SPDX-License-Identifier: GPL-3.0-or-later
// Autostart through an XDG desktop entry: "$XDG_CONFIG_HOME/autostart/<name>.desktop", or
// "~/.config/autostart" when XDG_CONFIG_HOME is unset or not absolute.
#pragma once

#include <string>
#include <utility>

#include "seams/autostart.h"
#include "seams/file_system.h"

namespace orbilux {

// On: writes the entry (through `files`' Replace), with Exec quoted as desktop entries
// require and Path the folder the program works in (`start_folder`, or the program's own folder
// when empty), so that the program started at log-on finds its settings files. Off: removes it; a
// missing entry is no error. False when the folder or the file could not be written or removed.
[[nodiscard]] bool SetAutostart(FileSystem& files, bool on, const std::string& name,
                                const std::string& program_path,
                                const std::string& start_folder = {});

// The folder the entry goes into (not created).
std::string AutostartFolder();

// `arg` as one quoted argument of a desktop entry's Exec key, already escaped for the key's
// string value: "\"/a b/x\"" and so on.
std::string QuoteExecArgument(const std::string& arg);

// The entry "Orbilux" for the running program, started in `start_folder`
// (empty: the program's folder).
class XdgAutostart final : public Autostart {
  public:
    // `files` must outlive this.
    explicit XdgAutostart(FileSystem& files, std::string start_folder = {})
        : files_(files), start_folder_(std::move(start_folder)) {}
    void Set(bool on) override;

  private:
    FileSystem& files_;
    const std::string start_folder_;
};

}  // namespace orbilux
