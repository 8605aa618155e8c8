// SPDX-License-Identifier: GPL-3.0-or-later
// A small reader of the rich-text (RTF) help files that turns them into HTML for Qt's text views.
// No Debian library reads RTF, and the help files use only a handful of its words: groups,
// paragraphs and line breaks, tabs, bold, italic, underline, font sizes, colours, 8-bit text in
// the document's code page and \uN characters. Everything else is skipped.
//
// Robust against any input: one pass over the bytes (linear time), no recursion, group nesting
// kept on an explicit stack of at most kMaxRtfDepth states (deeper groups share the deepest
// state), bounded tables.
#pragma once

#include <string>
#include <string_view>

namespace orbilux {

inline constexpr int kMaxRtfDepth = 256;  // groups whose state is kept

// UTF-8 HTML: one <p> per RTF paragraph, text runs as styled <span>s, every character that HTML
// treats specially escaped. 8-bit text is read in the code page that \ansicpg or the font's
// \fcharset gives (1251 and 1252), CP1251 when the file names none.
std::string RtfToHtml(std::string_view rtf);

}  // namespace orbilux
