// SPDX-License-Identifier: GPL-3.0-or-later
// CP1251 bytes of the engine to and from Qt's Unicode strings: the only place where the
// program's texts change their encoding.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "text/cp1251.h"

namespace orbilux {

inline QString FromCp1251(std::string_view text) {
    return QString::fromStdString(Cp1251ToUtf8(text));
}

inline std::string ToCp1251(const QString& text) {
    return Utf8ToCp1251(text.toStdString());
}

// For captions of buttons and menu items, where Qt reads '&' as a mnemonic mark.
inline QString FromCp1251Literal(std::string_view text) {
    QString s = FromCp1251(text);
    s.replace(QLatin1Char('&'), QLatin1String("&&"));
    return s;
}

}  // namespace orbilux
