// Writing a whole buffer to a descriptor, as the backends that write files need it.
#pragma once

#include <string_view>

namespace orbilux {

// Writes every byte of `bytes` to `fd`, going on after interruptions and short writes; false on
// the first failed write (errno tells why).
[[nodiscard]] bool WriteAll(int fd, std::string_view bytes);

}  // namespace orbilux
