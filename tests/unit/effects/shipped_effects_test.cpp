// SPDX-License-Identifier: GPL-3.0-or-later
// The effects file shipped beside the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/effects_file.h"
#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "support/real_files.h"

namespace orbilux {
namespace {

using test_support::RealFiles;

std::vector<std::string> ShippedNames(const std::string& language) {
    ControlBoard board;
    CreateMainWindowControls(board);
    EXPECT_TRUE(LoadEffectNames(RealFiles(), ORBILUX_EFFECT_FILE, language, board));
    return board.Items(ids::kEffectList);
}

bool IsCp1251Cyrillic(unsigned char b) {
    return b >= 0xC0 || b == 0xA8 || b == 0xB8;
}

bool IsValidFrame(const std::string& line) {
    if (line.starts_with("delay=")) {
        return line.size() > 6 && line.find_first_not_of("0123456789", 6) == std::string::npos;
    }
    return line.size() == 18 && line.find_first_not_of("01") == std::string::npos;
}

TEST(ShippedEffects, NamesInBothLanguages) {
    const auto russian = ShippedNames("Russian");
    const auto english = ShippedNames("English");
    ASSERT_GE(russian.size(), 13u);
    ASSERT_EQ(russian.size(), english.size());
    EXPECT_EQ(russian.front(), "\xC2\xFB\xEA\xEB\xFE\xF7\xE5\xED\xEE");  // Выключено
    EXPECT_EQ(english.front(), "All off");
    EXPECT_EQ(english.back(), "Random");

    for (const std::string& name : russian) {
        bool cyrillic = false;
        for (unsigned char b : name) {
            // Only letters of the CP1251 Cyrillic block and printable ASCII.
            EXPECT_TRUE(IsCp1251Cyrillic(b) || (b >= 0x20 && b < 0x7F)) << name;
            cyrillic = cyrillic || IsCp1251Cyrillic(b);
        }
        EXPECT_TRUE(cyrillic) << name;
    }
    for (const std::string& name : english) {
        for (unsigned char b : name) {
            EXPECT_TRUE(b >= 0x20 && b < 0x7F) << name;
        }
    }
    for (const auto* names : {&russian, &english}) {
        for (const std::string& name : *names) {
            EXPECT_FALSE(name.empty());
            // Choosing the last item loads "None"; no shipped effect may answer to it.
            EXPECT_NE(name, "None");
        }
    }
}

TEST(ShippedEffects, EveryEntryButTheLastHasGoodFrames) {
    const auto russian = ShippedNames("Russian");
    const auto english = ShippedNames("English");
    ASSERT_EQ(russian.size(), english.size());
    for (size_t i = 0; i < russian.size(); ++i) {
        const auto ru = LoadEffectFrames(RealFiles(), ORBILUX_EFFECT_FILE, russian[i]);
        const auto en = LoadEffectFrames(RealFiles(), ORBILUX_EFFECT_FILE, english[i]);
        ASSERT_TRUE(ru && en);
        // Both names of an entry load the same effect.
        EXPECT_EQ(ru->frames.frames, en->frames.frames) << english[i];
        EXPECT_EQ(ru->speed, en->speed) << english[i];
        if (i + 1 == russian.size()) {
            EXPECT_TRUE(en->frames.frames.empty()) << english[i];
            continue;
        }
        EXPECT_FALSE(en->frames.frames.empty()) << english[i];
        for (const std::string& frame : en->frames.frames) {
            EXPECT_TRUE(IsValidFrame(frame)) << english[i] << ": " << frame;
        }
        if (en->speed) {
            EXPECT_EQ(SpeedBarValue(*en->speed), *en->speed) << english[i];
        }
    }
    const auto all_off = LoadEffectFrames(RealFiles(), ORBILUX_EFFECT_FILE, english.front());
    ASSERT_TRUE(all_off);
    for (const std::string& frame : all_off->frames.frames) {
        EXPECT_EQ(frame.find('1'), std::string::npos);
    }
}

TEST(ShippedEffects, HasPausesAndSpeeds) {
    int pauses = 0;
    int speeds = 0;
    for (const std::string& name : ShippedNames("English")) {
        const auto e = LoadEffectFrames(RealFiles(), ORBILUX_EFFECT_FILE, name);
        ASSERT_TRUE(e);
        speeds += e->speed.has_value() ? 1 : 0;
        for (const std::string& frame : e->frames.frames) {
            pauses += frame.starts_with("delay=") ? 1 : 0;
        }
    }
    EXPECT_GE(pauses, 2);
    EXPECT_GE(speeds, 2);
}

}  // namespace
}  // namespace orbilux
