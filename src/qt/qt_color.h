// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's colours (0x00BBGGRR, as the settings files hold them) as Qt's.
#pragma once

#include <QColor>
#include <cstdint>

namespace orbilux {

inline QColor FromRgb(uint32_t rgb) {
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>((rgb >> 16) & 0xFF));
}

}  // namespace orbilux
