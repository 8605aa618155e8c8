// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/file_names.h"

namespace orbilux {

std::string BareFileName(std::string_view name) {
    // A NUL ends the name as the operating system would read it.
    name = name.substr(0, name.find('\0'));
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos) {
        name.remove_prefix(cut + 1);
    }
    if (name == "." || name == "..") {
        return {};
    }
    return std::string(name);
}

}  // namespace orbilux
