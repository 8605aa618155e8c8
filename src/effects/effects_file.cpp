#include "effects/effects_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "model/control_ids.h"
#include "settings/number_from_text.h"

namespace orbilux {

namespace {

constexpr std::string_view kSpeedPrefix = "speed=";
constexpr std::string_view kDelayPrefix = "delay=";

bool IsFrame(const std::string& line) {
    return (!line.empty() && (line[0] == '0' || line[0] == '1')) || line.starts_with(kDelayPrefix);
}

// A folder or a failed read counts as a file that cannot be opened.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) {
        data.emplace();
        char buf[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                data->append(buf, static_cast<size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                data.reset();
                break;
            }
        }
    }
    ::close(fd);
    return data;
}

}  // namespace

std::optional<std::vector<std::string>> ReadEffectLines(const std::string& path) {
    const std::optional<std::string> read = ReadWholeFile(path);
    if (!read) {
        return std::nullopt;
    }
    const std::string& data = *read;

    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < data.size()) {
        const char c = data[i];
        if (c != '\r' && c != '\n' && c != '\0') {
            ++i;
            continue;
        }
        lines.emplace_back(data, start, i - start);
        // CR LF is one line end; every other terminator byte ends a line of its own.
        i += (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < data.size()) {
        lines.emplace_back(data, start);
    }
    return lines;
}

bool LoadEffectNames(const std::string& path, const std::string& language, ControlBoard& board) {
    const auto lines = ReadEffectLines(path);
    if (!lines) {
        return false;
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < lines->size(); ++i) {
        if ((*lines)[i] == language) {
            // The name line is taken as it is, never tested as a language line itself.
            ++i;
            names.push_back(i < lines->size() ? (*lines)[i] : std::string());
        }
    }
    board.ClearItems(ids::kEffectList);
    for (std::string& n : names) {
        board.AddItem(ids::kEffectList, std::move(n));
    }
    return true;
}

std::optional<LoadedEffect> LoadEffectFrames(const std::string& path, const std::string& name) {
    const auto lines = ReadEffectLines(path);
    if (!lines) {
        return std::nullopt;
    }
    LoadedEffect effect;
    bool in_block = false;
    bool has_frames = false;
    for (const std::string& line : *lines) {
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

}  // namespace orbilux
