// SPDX-License-Identifier: GPL-3.0-or-later
#include "effects/effects_file.h"

#include <string_view>

#include "model/control_ids.h"
#include "settings/number_from_text.h"

namespace orbilux {

namespace {

constexpr std::string_view kSpeedPrefix = "speed=";
constexpr std::string_view kDelayPrefix = "delay=";
// Modern editors begin a UTF-8 file with it; it is no part of the first line.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsFrame(const std::string& line) {
    return (!line.empty() && (line[0] == '0' || line[0] == '1')) || line.starts_with(kDelayPrefix);
}

}  // namespace

std::vector<std::string> SplitEffectLines(std::string_view data) {
    if (data.starts_with(kUtf8Mark)) {
        data.remove_prefix(kUtf8Mark.size());
    }
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < data.size()) {
        const char c = data[i];
        if (c != '\r' && c != '\n' && c != '\0') {
            ++i;
            continue;
        }
        lines.emplace_back(data.substr(start, i - start));
        // CR LF is one line end; every other terminator byte ends a line of its own.
        i += (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < data.size()) {
        lines.emplace_back(data.substr(start));
    }
    return lines;
}

std::vector<std::string> EffectNames(const std::vector<std::string>& lines,
                                     const std::string& language) {
    std::vector<std::string> names;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == language) {
            // The name line is taken as it is, never tested as a language line itself.
            ++i;
            names.push_back(i < lines.size() ? lines[i] : std::string());
        }
    }
    return names;
}

LoadedEffect EffectFrames(const std::vector<std::string>& lines, const std::string& name) {
    LoadedEffect effect;
    bool in_block = false;
    bool has_frames = false;
    for (const std::string& line : lines) {
        if (line == name) {
            in_block = true;
            has_frames = false;
        }
        if (!in_block) {
            continue;
        }
        if (line.starts_with(kSpeedPrefix)) {
            effect.speed = NumberFromText(std::string_view(line).substr(kSpeedPrefix.size()));
        }
        if (IsFrame(line)) {
            effect.frames.frames.push_back(line);
            has_frames = true;
        } else if (has_frames) {
            in_block = false;  // a speed line after frames, too
        }
    }
    if (!effect.frames.frames.empty()) {
        effect.frames.position = effect.frames.frames.size() - 1;
    }
    return effect;
}

std::optional<std::vector<std::string>> ReadEffectLines(FileSystem& files,
                                                        const std::string& path) {
    const FileRead read = files.Read(path, kMaxFileBytes);
    if (!read.Ok()) {
        return std::nullopt;
    }
    return SplitEffectLines(read.bytes);
}

bool LoadEffectNames(FileSystem& files, const std::string& path, const std::string& language,
                     ControlBoard& board) {
    const auto lines = ReadEffectLines(files, path);
    if (!lines) {
        return false;
    }
    std::vector<std::string> names = EffectNames(*lines, language);
    board.ClearItems(ids::kEffectList);
    for (std::string& n : names) {
        board.AddItem(ids::kEffectList, std::move(n));
    }
    return true;
}

std::optional<LoadedEffect> LoadEffectFrames(FileSystem& files, const std::string& path,
                                             const std::string& name) {
    const auto lines = ReadEffectLines(files, path);
    if (!lines) {
        return std::nullopt;
    }
    return EffectFrames(*lines, name);
}

}  // namespace orbilux
