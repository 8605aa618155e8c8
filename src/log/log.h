// SPDX-License-Identifier: GPL-3.0-or-later
// The program's diagnostics: short lines on standard error, one per event worth knowing (a
// backend found or not, a failed write or open, a server or device lost and found again), never
// one per cycle. The level comes from ORBILUX_LOG (debug, info, warn; default warn).
//
// Threads: any thread may write; `mutex_` keeps the lines whole.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace orbilux {

enum class LogLevel { Debug, Info, Warn };

// "debug", "info" or "warn" (any case); anything else, or nothing, is Warn.
LogLevel LogLevelFromText(const char* text);

class Log {
  public:
    using Writer = std::function<void(std::string_view line)>;
    // Lines at `level` and above go to `writer` (standard error when empty), with the newline;
    // the text's control bytes written as "\xNN" (TerminalSafe).
    explicit Log(LogLevel level, Writer writer = {});
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
    void Info(std::string_view text) { Write(LogLevel::Info, text); }
    void Warn(std::string_view text) { Write(LogLevel::Warn, text); }
    void Write(LogLevel level, std::string_view text);
    bool Shows(LogLevel level) const { return level >= level_; }

  private:
    const LogLevel level_;
    std::mutex mutex_;  // guards writer_ calls
    Writer writer_;
};

// "text: the errno message", for lines about a failed call.
std::string WithErrno(std::string_view text, int error);

}  // namespace orbilux
