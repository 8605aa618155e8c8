// Arbitrary bytes as an effects file, read by both readers. The name asked for is one of the
// file's own lines (chosen by the first byte), so blocks are actually opened and closed.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "effects/effects_file.h"
#include "model/control_ids.h"
#include "model/main_window_layout.h"

namespace {

// One file for the whole run, rewritten for every input.
const std::string& FuzzFile() {
    static const std::string path = [] {
        char name[] = "/tmp/orbilux-effects-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
        }
        return std::string(name);
    }();
    return path;
}

void WriteAll(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        abort();
    }
    if (size > 0 && fwrite(data, 1, size, f) != size) {
        abort();
    }
    fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = FuzzFile();
    WriteAll(path, data, size);

    const auto lines = orbilux::ReadEffectLines(path);
    if (!lines) {
        abort();
    }
    const std::string language = lines->empty() ? std::string() : lines->front();

    orbilux::ControlBoard board;
    orbilux::CreateMainWindowControls(board);
    if (!orbilux::LoadEffectNames(path, language, board)) {
        abort();
    }
    std::string name;
    if (!lines->empty()) {
        name = (*lines)[(size > 0 ? data[0] : 0) % lines->size()];
    }
    const auto effect = orbilux::LoadEffectFrames(path, name);
    if (!effect) {
        abort();
    }
    // Every frame is a line of the file, and the position is on the last frame.
    const auto& frames = effect->frames.frames;
    if (!frames.empty() && effect->frames.position != frames.size() - 1) {
        abort();
    }
    if (frames.size() > lines->size()) {
        abort();
    }
    const int items = board.ItemCount(orbilux::ids::kEffectList);
    if (items < 0 || static_cast<size_t>(items) > lines->size()) {
        abort();
    }
    return 0;
}
