// SPDX-License-Identifier: GPL-3.0-or-later
// Names that come from a file or a setting are used as bare file names in the working folder only.
#pragma once

#include <string>
#include <string_view>

namespace orbilux {

// The part after the last '/' or '\\', cut at the first NUL byte; "." and ".." give "". The result
// never names a path outside the working folder.
std::string BareFileName(std::string_view name);

}  // namespace orbilux
