// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard lamps through the kernel's LED class: every keyboard's `input*::numlock`,
// `::capslock` and `::scrolllock` under the class folder (/sys/class/leds, or the folder tree a
// test stands in for it), each driven through its `brightness` file. Only the lamp changes: the
// lock state, and so the user's typing, stays as it is.
//
// Before an LED is first driven its brightness and trigger are saved and the trigger is set to
// "none" (a trigger such as kbd-numlock would otherwise set the lamp again at the next lock
// change); Restore writes the saved brightness and then the saved trigger back. Save finds the
// LEDs afresh (a keyboard plugged in since is driven too), but an LED still being driven keeps
// what was saved before its first drive, so a second Save never takes the program's own state for
// the user's.
//
// So that a run that ends without Restore (killed, crashed) leaves no lamp dark for good, what was
// saved is written to a file of its own (in the runtime folder) before an LED is first driven,
// and removed after Restore; PutBackLeftState, called at start, writes back what such a file
// holds (the next run would otherwise save "none" as the user's trigger).
//
// Threads: none of its own; BeatLamps serialises every call. Every file goes through the
// FileSystem seam.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "seams/file_system.h"
#include "seams/keyboard_lamps.h"

namespace orbilux {

inline constexpr const char* kLedClassFolder = "/sys/class/leds";
// A kernel attribute holds at most a page; bytes.
inline constexpr size_t kMaxAttributeBytes = 65536;

class LedClassLamps final : public KeyboardLamps {
  public:
    // `files` must outlive this; `root` is the LED class folder; `saved_file` the saved state's
    // file (none when empty).
    LedClassLamps(FileSystem& files, std::string root, std::string saved_file = {});

    // A saved state's file left by a run that did not restore: its LEDs' brightness and trigger
    // put back, the file removed. False when there was none (or none of its lines was usable).
    bool PutBackLeftState();

    void Save() override;
    void Set(LockKey lamp, bool lit) override;
    void Restore() override;
    LampStatus Status() const override { return status_; }

    // The LEDs the last Save found writable, by folder name (tests).
    std::vector<std::string> Names() const;

  private:
    struct Led {
        std::string name;  // e.g. "input3::capslock"
        LockKey lamp = LockKey::Num;
        std::string lit;  // max_brightness, as the kernel wrote it
        std::string saved_brightness;
        std::string saved_trigger;  // "none" when no trigger is chosen
        bool driven = false;        // changed since the save, so Restore puts it back
    };

    std::string PathOf(const Led& led, const char* attribute) const;
    void WriteSavedFile();

    FileSystem& files_;
    const std::string root_;
    const std::string saved_file_;
    std::vector<Led> leds_;
    LampStatus status_{LampAccess::NoLamps, {}};
};

// "input3::capslock" and the like: which lamp an LED class folder name is, if any.
bool KeyboardLampOf(const std::string& name, LockKey& lamp);
// The chosen trigger in a `trigger` file's text ("none [kbd-numlock] ..." gives "kbd-numlock").
std::string ChosenTrigger(const std::string& text);

// The saved state's file: one line per LED, "<name>\t<brightness>\t<trigger>\n".
struct SavedLed {
    std::string name;
    std::string brightness;
    std::string trigger;
    bool operator==(const SavedLed&) const = default;
};
std::string EncodeSavedLeds(const std::vector<SavedLed>& leds);
// The lines that name a keyboard lamp, with a number for brightness and a plain word for
// trigger; others are left out.
std::vector<SavedLed> DecodeSavedLeds(const std::string& text);
// Longest saved state's file read back, in bytes.
inline constexpr size_t kMaxSavedLedsBytes = 65536;

}  // namespace orbilux
