// Autostart through an XDG desktop entry: "$XDG_CONFIG_HOME/autostart/<name>.desktop", or
// "~/.config/autostart" when XDG_CONFIG_HOME is unset or not absolute.
#pragma once

#include <string>

#include "seams/autostart.h"

namespace orbilux {

// On: writes the entry (through a temporary file renamed over it), with Exec quoted as desktop
// entries require and Path the program's folder, so that the program started at log-on finds
// its settings files. Off: removes it; a missing entry is no error. False when the folder or
// the file could not be written or removed.
[[nodiscard]] bool SetAutostart(bool on, const std::string& name, const std::string& program_path);

// The folder the entry goes into (not created).
std::string AutostartFolder();

// `arg` as one quoted argument of a desktop entry's Exec key, already escaped for the key's
// string value: "\"/a b/x\"" and so on.
std::string QuoteExecArgument(const std::string& arg);

// The entry "Orbilux" for the running program (/proc/self/exe).
class XdgAutostart final : public Autostart {
  public:
    void Set(bool on) override;
};

}  // namespace orbilux
