// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/log.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "log/terminal_text.h"

namespace orbilux {

LogLevel LogLevelFromText(const char* text) {
    if (text == nullptr) {
        return LogLevel::Warn;
    }
    if (strcasecmp(text, "debug") == 0) {
        return LogLevel::Debug;
    }
    if (strcasecmp(text, "info") == 0) {
        return LogLevel::Info;
    }
    return LogLevel::Warn;
}

Log::Log(LogLevel level, Writer writer) : level_(level), writer_(std::move(writer)) {
    if (!writer_) {
        writer_ = [](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
        };
    }
}

void Log::Write(LogLevel level, std::string_view text) {
    if (!Shows(level)) {
        return;
    }
    static constexpr const char* kNames[] = {"debug", "info", "warn"};
    std::string line = "orbilux: ";
    line += kNames[static_cast<int>(level)];
    line += ": ";
    // Lines carry names and texts from outside: nothing in them may steer the terminal.
    line += TerminalSafe(text);
    line += '\n';
    std::lock_guard lock(mutex_);
    writer_(line);
}

std::string WithErrno(std::string_view text, int error) {
    std::string line(text);
    line += ": ";
    const char* message = strerrordesc_np(error);  // unlike strerror, safe on any thread
    line += message != nullptr ? message : "unknown error";
    return line;
}

}  // namespace orbilux
