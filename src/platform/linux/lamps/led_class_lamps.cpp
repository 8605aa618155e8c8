// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/lamps/led_class_lamps.h"

#include <algorithm>
#include <array>

#include "log/log.h"

namespace orbilux {

namespace {

// Finds the keyboard lamps in the LED class folder, drives them through their attribute files and
// puts them back afterwards. Save fills leds_ with each usable LED and its present state; Set
// marks the LEDs it drives and records their saved state on disk before changing them; Restore
// writes that state back. The driven flag ties these together: it decides what is recorded, what
// is restored and what a repeated Save leaves alone. PutBackLeftState works from the recorded file
// instead of leds_, so it belongs before the first Save.
struct LampSuffix {
    std::string_view suffix;
    LockKey lamp;
};

// No suffix is the ending of another, so at most one can match a name and the order does not
// matter.
constexpr std::array<LampSuffix, 3> kSuffixes = {{
    {"::numlock", LockKey::Num},
    {"::capslock", LockKey::Caps},
    {"::scrolllock", LockKey::Scroll},
}};

constexpr std::string_view kNoTrigger = "none";

// Attribute text usually ends in a newline: "1\n" gives "1". Text of blanks alone gives an empty
// string, which Save replaces with a default.
std::string Trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

// `lamp` is written only when the result is true; on false the caller's value stays.
bool KeyboardLampOf(const std::string& name, LockKey& lamp) {
    constexpr std::string_view kPrefix = "input";
    if (name.compare(0, kPrefix.size(), kPrefix) != 0) {
        return false;
    }
    // The kernel names them input<number>::<lamp>.
    for (const LampSuffix& s : kSuffixes) {
        // The <= demands at least one character between prefix and suffix: "input::numlock" has
        // 14, exactly 5 + 9, and is passed over.
        if (name.size() <= kPrefix.size() + s.suffix.size() || !name.ends_with(s.suffix)) {
            continue;
        }
        // For "input12::numlock", 16 characters, this is the 16 - 5 - 9 = 2 characters "12".
        // Digits alone pass, so an accepted name holds no slash that would lead a path elsewhere.
        const std::string_view number(name.data() + kPrefix.size(),
                                      name.size() - kPrefix.size() - s.suffix.size());
        if (!std::all_of(number.begin(), number.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        lamp = s.lamp;
        return true;
    }
    return false;
}

std::string ChosenTrigger(const std::string& text) {
    const size_t open = text.find('[');
    const size_t close = open == std::string::npos ? open : text.find(']', open);
    // Without a '[' `close` is npos too, so one test covers both brackets; "[]" also counts as no
    // trigger.
    if (close == std::string::npos || close == open + 1) {
        return std::string(kNoTrigger);
    }
    // In "none [kbd-numlock]" the brackets are at 5 and 17, which leaves 17 - 5 - 1 = 11
    // characters.
    return text.substr(open + 1, close - open - 1);
}

std::string EncodeSavedLeds(const std::vector<SavedLed>& leds) {
    std::string text;
    for (const SavedLed& l : leds) {
        // The fields are written unescaped, so the format relies on none of them holding a tab or
        // a newline.
        text += l.name + '\t' + l.brightness + '\t' + l.trigger + '\n';
    }
    return text;
}

std::vector<SavedLed> DecodeSavedLeds(const std::string& text) {
    constexpr size_t kMaxWord = 64;
    // An empty word or one over 64 characters fails in both modes; `digits` narrows the accepted
    // characters to 0-9 for a brightness.
    const auto plain = [&](const std::string& w, bool digits) {
        return !w.empty() && w.size() <= kMaxWord && std::all_of(w.begin(), w.end(), [&](char c) {
            const bool digit = c >= '0' && c <= '9';
            return digits ? digit
                          : digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                                c == '_' || c == ':' || c == '.';
        });
    };
    std::vector<SavedLed> leds;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            break;  // a cut last line
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        // Fewer than two tabs drops the line. A third tab would end up in the trigger, where
        // `plain` refuses it.
        if (tab2 == std::string::npos) {
            continue;
        }
        // For "input3::capslock\t0\tkbd-capslock" the tabs are at 16 and 18: the brightness is the
        // one character at 17, the trigger starts at 19.
        SavedLed l{line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1),
                   line.substr(tab2 + 1)};
        LockKey lamp{};
        // The name becomes part of a path and the other two are written to files there, so a line
        // counts only when all three pass.
        if (KeyboardLampOf(l.name, lamp) && plain(l.brightness, true) && plain(l.trigger, false)) {
            leds.push_back(std::move(l));
        }
    }
    return leds;
}

LedClassLamps::LedClassLamps(FileSystem& files, std::string root, std::string saved_file)
    : files_(files), root_(std::move(root)), saved_file_(std::move(saved_file)) {}

bool LedClassLamps::PutBackLeftState() {
    if (saved_file_.empty()) {
        return false;
    }
    const FileRead left = files_.Read(saved_file_, kMaxSavedLedsBytes);
    if (!left.Ok()) {
        return false;
    }
    const std::vector<SavedLed> leds = DecodeSavedLeds(left.bytes);
    for (const SavedLed& l : leds) {
        // As Restore does: the brightness first, then the trigger that takes the lamp over.
        const std::string folder = root_ + "/" + l.name + "/";
        (void)files_.WriteInPlace(folder + "brightness", l.brightness);
        // A saved "none" needs no write, since Set leaves the trigger of such an LED alone.
        if (l.trigger != kNoTrigger) {
            (void)files_.WriteInPlace(folder + "trigger", l.trigger);
        }
    }
    (void)files_.Remove(saved_file_);
    // A file without one usable line gives false as well, although it has been removed by now.
    return !leds.empty();
}

void LedClassLamps::WriteSavedFile() {
    if (saved_file_.empty()) {
        return;
    }
    std::vector<SavedLed> saved;
    // The file is replaced as a whole, so it lists every driven LED: the first drive of Caps must
    // not lose the line already kept for Num.
    for (const Led& led : leds_) {
        if (led.driven) {
            saved.push_back({led.name, led.saved_brightness, led.saved_trigger});
        }
    }
    // Nothing to do when it cannot be written: the lamps are driven as without it.
    (void)files_.Replace(saved_file_, EncodeSavedLeds(saved));
}

std::string LedClassLamps::PathOf(const Led& led, const char* attribute) const {
    return root_ + "/" + led.name + "/" + attribute;
}

void LedClassLamps::Save() {
    const std::optional<std::vector<FolderEntry>> entries = files_.List(root_);
    if (!entries) {
        leds_.clear();
        status_ = {LampAccess::NoLamps, "no LED class at " + root_};
        return;
    }
    std::vector<std::string> names;
    for (const FolderEntry& e : *entries) {
        LockKey lamp{};
        if (e.folder && KeyboardLampOf(e.name, lamp)) {
            names.push_back(e.name);
        }
    }
    // Sorting makes Names, and which refusal is reported, independent of the order the folder is
    // listed in.
    std::sort(names.begin(), names.end());

    std::vector<Led> found;
    std::string refusal;
    for (const std::string& name : names) {
        const auto same =
            std::find_if(leds_.begin(), leds_.end(), [&](const Led& l) { return l.name == name; });
        // An LED that is known but not driven falls through and is read again, so its saved values
        // follow changes made since the last Save.
        if (same != leds_.end() && same->driven) {
            found.push_back(*same);  // what the user had, saved before the first drive
            continue;
        }
        Led led;
        led.name = name;
        (void)KeyboardLampOf(name, led.lamp);
        const FileRead brightness = files_.Read(PathOf(led, "brightness"), kMaxAttributeBytes);
        const FileRead max = files_.Read(PathOf(led, "max_brightness"), kMaxAttributeBytes);
        const FileRead trigger = files_.Read(PathOf(led, "trigger"), kMaxAttributeBytes);
        // max_brightness may be unreadable, as `lit` has a fallback below; without the other two
        // there would be nothing to restore.
        if (!brightness.Ok() || !trigger.Ok()) {
            if (refusal.empty()) {
                refusal =
                    PathOf(led, brightness.Ok() ? "trigger" : "brightness") + ": cannot be read";
            }
            continue;
        }
        // Only what may be written is driven: the empty write opens the file and writes nothing.
        int error = 0;
        const char* attribute = nullptr;
        // Set and Restore write both attributes, so one refusal rules the LED out.
        for (const char* a : {"brightness", "trigger"}) {
            error = files_.WriteInPlace(PathOf(led, a), {});
            if (error != 0) {
                attribute = a;
                break;
            }
        }
        if (error != 0) {
            if (refusal.empty()) {
                refusal = WithErrno(PathOf(led, attribute), error);
            }
            continue;
        }
        led.saved_brightness = Trimmed(brightness.bytes);
        // DecodeSavedLeds refuses an empty brightness, and Restore needs a value to write.
        if (led.saved_brightness.empty()) {
            led.saved_brightness = "0";
        }
        led.saved_trigger = ChosenTrigger(trigger.bytes);
        led.lit = max.Ok() ? Trimmed(max.bytes) : std::string();
        // `lit` must differ from the "0" that Set writes for a dark lamp. "255\n" gives "255"; a
        // missing, blank or zero maximum gives "1".
        if (led.lit.empty() || led.lit == "0") {
            led.lit = "1";
        }
        found.push_back(std::move(led));
    }
    // Replaced only now, because the loop above looks up driven LEDs in the old list.
    leds_ = std::move(found);
    // One usable LED is enough for Ok; a refusal is told only when no LED is left.
    if (!leds_.empty()) {
        status_ = {LampAccess::Ok, {}};
    } else if (!refusal.empty()) {
        status_ = {LampAccess::Denied, refusal};
    } else {
        status_ = {LampAccess::NoLamps, "no keyboard lamps in " + root_};
    }
}

void LedClassLamps::Set(LockKey lamp, bool lit) {
    // These pointers into leds_ hold because nothing in this method adds or removes an element.
    std::vector<Led*> first;
    for (Led& led : leds_) {
        if (led.lamp == lamp && !led.driven) {
            // Marked before WriteSavedFile runs, since that records driven LEDs only.
            led.driven = true;
            first.push_back(&led);
        }
    }
    if (!first.empty()) {
        WriteSavedFile();  // before the first change, so that a crash after it loses nothing
    }
    // The trigger is released before the brightness is written, so that it no longer controls the
    // lamp by then. Later calls find the LED driven and skip this.
    for (Led* led : first) {
        if (led->saved_trigger != kNoTrigger) {
            (void)files_.WriteInPlace(PathOf(*led, "trigger"), kNoTrigger);
        }
    }
    // Every keyboard's LED for this lamp is written, each with its own `lit`: one may take "1" and
    // another "255".
    for (Led& led : leds_) {
        if (led.lamp == lamp) {
            // A lamp that cannot take it (unplugged since) is simply not lit: nothing to tell.
            (void)files_.WriteInPlace(PathOf(led, "brightness"), lit ? led.lit : "0");
        }
    }
}

void LedClassLamps::Restore() {
    for (Led& led : leds_) {
        if (!led.driven) {
            continue;
        }
        // With the flag cleared, the next Save reads this LED afresh, the next Set records it
        // again, and a second Restore does not write to it.
        led.driven = false;
        // The brightness first: a trigger set afterwards takes over the lamp at once.
        (void)files_.WriteInPlace(PathOf(led, "brightness"), led.saved_brightness);
        if (led.saved_trigger != kNoTrigger) {
            (void)files_.WriteInPlace(PathOf(led, "trigger"), led.saved_trigger);
        }
    }
    // Removed only after the LEDs are written, so a run that ends midway still leaves the file for
    // PutBackLeftState.
    if (!saved_file_.empty()) {
        (void)files_.Remove(saved_file_);
    }
}

std::vector<std::string> LedClassLamps::Names() const {
    std::vector<std::string> names;
    for (const Led& led : leds_) {
        names.push_back(led.name);
    }
    return names;
}

}  // namespace orbilux
