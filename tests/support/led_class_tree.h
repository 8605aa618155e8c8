// SPDX-License-Identifier: GPL-3.0-or-later
// A folder tree standing for /sys/class/leds: two keyboards' lock lamps (the second without Num
// or Scroll Lock, reached through a link as the kernel's class folder does), a keyboard lamp that
// is none of the three, and a disk LED, each with its brightness, max_brightness and trigger file.
// The kernel of the test machine has no LED class, so no real lamp stands behind it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/linux/lamps/led_class_lamps.h"
#include "support/temp_folder.h"

namespace orbilux::test_support {

struct LedFiles {
    const char* name;
    const char* brightness;
    const char* max_brightness;
    const char* trigger;
};

inline constexpr LedFiles kLedTree[] = {
    {"input3::numlock", "0\n", "1\n", "none kbd-scrolllock [kbd-numlock] kbd-capslock\n"},
    {"input3::capslock", "1\n", "1\n", "none kbd-scrolllock kbd-numlock [kbd-capslock]\n"},
    {"input3::scrolllock", "0\n", "1\n", "[none] kbd-scrolllock kbd-numlock\n"},
    {"input3::kana", "0\n", "1\n", "[none] kbd-kanalock\n"},
    {"mmc0::", "0\n", "1\n", "none [mmc0]\n"},
    {"devices/input7/input7::capslock", "0\n", "255\n", "none [kbd-capslock]\n"},
};

class LedTree {
    static constexpr std::filesystem::perms kOpenFolder =
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
        std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
        std::filesystem::perms::others_exec;
    static constexpr std::filesystem::perms kReadOnlyFile = std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read;

  public:
    LedTree() {
        // Open to the user nobody, for the cases run without root's rights.
        std::filesystem::permissions(folder_.path(), kOpenFolder);
        for (const LedFiles& led : kLedTree) {
            Add(led);
        }
        std::filesystem::create_directory_symlink("devices/input7/input7::capslock",
                                                  folder_.PathOf("input7::capslock"));
    }
    void Add(const LedFiles& led) {
        const std::filesystem::path dir = folder_.path() / led.name;
        std::filesystem::create_directories(dir);
        test_support::WriteBytes(dir / "brightness", led.brightness);
        test_support::WriteBytes(dir / "max_brightness", led.max_brightness);
        test_support::WriteBytes(dir / "trigger", led.trigger);
    }
    std::string Root() const { return folder_.path().string(); }
    std::string Read(const std::string& led, const char* attribute) const {
        return test_support::ReadBytes(folder_.path() / led / attribute).value_or("(missing)");
    }
    std::string Brightness(const std::string& led) const { return Read(led, "brightness"); }
    // The kernel lists every trigger with the chosen one in brackets; a file of this tree that the
    // backend wrote holds just the name it wrote.
    std::string Trigger(const std::string& led) const {
        const std::string text = Read(led, "trigger");
        return text.find(' ') == std::string::npos ? text : ChosenTrigger(text);
    }
    // Every file's bytes, by path.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder_.path())) {
            if (e.is_regular_file() && !e.is_symlink()) {
                files[e.path().string()] = test_support::ReadBytes(e.path()).value_or("");
            }
        }
        return files;
    }
    // Files may be read, not written, by anyone but root.
    void MakeReadOnly() const {
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder_.path())) {
            if (e.is_symlink()) {
                continue;
            }
            std::filesystem::permissions(e.path(), e.is_directory() ? kOpenFolder : kReadOnlyFile);
        }
    }

  private:
    TempFolder folder_;
};

}  // namespace orbilux::test_support
