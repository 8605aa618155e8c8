#pragma once

#include <string>

namespace orbilux {

// The folder of the running executable (no trailing slash); "." when it cannot be told.
std::string ProgramFolder();

}  // namespace orbilux
