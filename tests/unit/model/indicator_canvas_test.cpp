// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/indicator_canvas.h"

#include <gtest/gtest.h>

namespace orbilux {
namespace {

uint32_t Px(const IndicatorPicture& p, int row) {
    return p[static_cast<size_t>(row * 8 + 3)];
}

int BarRows(const IndicatorPicture& p, const IndicatorColors& c) {
    int rows = 0;
    for (int r = 20; r < 80; ++r) {
        if (Px(p, r) == c.spectr) {
            ++rows;
        }
    }
    return rows;
}

TEST(IndicatorCanvas, BarHeightRoundsHalvesToEvenAndClipsAt30) {
    struct Case {
        float level;
        int d;  // rows of the bar, grid rows excluded below
        float stored;
    };
    const Case cases[] = {{0.25f, 0, 0.25f},  {0.75f, 2, 0.75f},  {1.25f, 2, 1.25f},
                          {45.0f, 60, 30.0f}, {30.0f, 60, 30.0f}, {0.0f, 0, 0.0f}};
    for (const Case& c : cases) {
        IndicatorCanvas canvas;
        float levels[19] = {};
        canvas.current_band = 4;
        levels[4] = c.level;
        canvas.DrawBandBar(levels);
        EXPECT_EQ(levels[4], c.stored);
        const IndicatorPicture shown = canvas.Shown(5);
        // Grid lines sit on rows 77, 74, ... 20: count them back into the bar where it covers them.
        int grid_in_bar = 0;
        for (int r = 80 - c.d; r < 80; ++r) {
            if ((80 - r) % 3 == 0) {
                ++grid_in_bar;
            }
        }
        EXPECT_EQ(BarRows(shown, canvas.colors) + grid_in_bar, c.d) << c.level;
    }
}

TEST(IndicatorCanvas, RowsAndColoursOfLampAndBar) {
    IndicatorCanvas canvas;
    canvas.colors.lamps[3] = 0x0000FF00;
    float levels[19] = {};
    canvas.DrawLamp(3, 1);
    EXPECT_EQ(canvas.current_band, 2);
    IndicatorPicture p = canvas.Shown(3);
    const IndicatorColors& c = canvas.colors;
    EXPECT_EQ(Px(p, 0), c.br_led);
    EXPECT_EQ(Px(p, 4), c.br_led);
    EXPECT_EQ(Px(p, 5), 0x0000FF00u);
    EXPECT_EQ(Px(p, 14), 0x0000FF00u);
    EXPECT_EQ(Px(p, 15), c.br_led);
    EXPECT_EQ(Px(p, 17), c.br_led);
    levels[2] = 10.0f;
    canvas.DrawBandBar(levels);
    p = canvas.Shown(3);
    EXPECT_EQ(Px(p, 17), c.gd_spectr);
    EXPECT_EQ(Px(p, 20), c.gd_spectr);
    EXPECT_EQ(Px(p, 21), c.bk_spectr);
    EXPECT_EQ(Px(p, 58), c.bk_spectr);
    EXPECT_EQ(Px(p, 59), c.gd_spectr);
    EXPECT_EQ(Px(p, 60), c.spectr);
    EXPECT_EQ(Px(p, 79), c.spectr);
    EXPECT_EQ(Px(p, 77), c.gd_spectr);
    // Off lamp of a single channel uses entry 0; DrawLamp(0, 1) does too, in all indicators.
    canvas.DrawLamp(3, 0);
    EXPECT_EQ(Px(canvas.Shown(3), 7), c.lamps[0]);
    canvas.DrawLamp(0, 1);
    for (int n = 1; n <= 18; ++n) {
        EXPECT_EQ(Px(canvas.Shown(n), 7), c.lamps[0]) << n;
    }
}

TEST(IndicatorCanvas, ClearIndicatorsZeroesLevelsAndKeepsTheLastLamp) {
    IndicatorCanvas canvas;
    float levels[19];
    for (float& l : levels) {
        l = 12.0f;
    }
    canvas.DrawLamp(0, 0);
    canvas.ClearIndicators(levels);
    for (int b = 0; b < 18; ++b) {
        EXPECT_EQ(levels[b], 0.0f);
        const IndicatorPicture p = canvas.Shown(b + 1);
        EXPECT_EQ(BarRows(p, canvas.colors), 0);
        EXPECT_EQ(Px(p, 10), canvas.colors.lamps[0]);
    }
    EXPECT_EQ(levels[18], 12.0f);
    EXPECT_EQ(canvas.current_band, 17);
}

TEST(IndicatorCanvas, CopyIfChangedReportsOnlyNewPictures) {
    IndicatorCanvas canvas;
    uint64_t version = 0;
    IndicatorPicture out{};
    EXPECT_FALSE(canvas.CopyIfChanged(1, &version, &out));
    canvas.DrawLamp(1, 1);
    EXPECT_TRUE(canvas.CopyIfChanged(1, &version, &out));
    EXPECT_EQ(Px(out, 8), canvas.colors.lamps[1]);
    EXPECT_FALSE(canvas.CopyIfChanged(1, &version, &out));
}

// Held: a drawing waits for the pictures handed over; showing them counts as a change only for
// the indicators they change, so the window repaints no more than it must.
TEST(IndicatorCanvas, HeldDrawingsShowWhenTheirPicturesAreShown) {
    IndicatorCanvas canvas;
    canvas.HoldShown(true);
    const IndicatorPicture blank = canvas.Shown(3);
    uint64_t v3 = 0, v4 = 0;
    IndicatorPicture out;
    (void)canvas.CopyIfChanged(3, &v3, &out);
    (void)canvas.CopyIfChanged(4, &v4, &out);

    canvas.DrawLamp(3, 1);
    EXPECT_EQ(canvas.Shown(3), blank);
    EXPECT_FALSE(canvas.CopyIfChanged(3, &v3, &out));
    const std::shared_ptr<const IndicatorPictures> drawn = canvas.Drawn();
    EXPECT_EQ(canvas.Drawn(), drawn) << "shared until the next drawing";

    canvas.DrawLamp(3, 0);  // drawn over before it was shown: the first copy keeps its look
    const std::shared_ptr<const IndicatorPictures> redrawn = canvas.Drawn();
    EXPECT_NE(redrawn, drawn);
    canvas.ShowPictures(*drawn);
    ASSERT_TRUE(canvas.CopyIfChanged(3, &v3, &out));
    EXPECT_EQ(Px(out, 10), canvas.colors.lamps[3]);
    EXPECT_FALSE(canvas.CopyIfChanged(4, &v4, &out)) << "indicator 4 is as it was";
    canvas.ShowPictures(*drawn);
    EXPECT_FALSE(canvas.CopyIfChanged(3, &v3, &out)) << "the same pictures again";
    canvas.ShowPictures(*redrawn);
    EXPECT_EQ(Px(canvas.Shown(3), 10), canvas.colors.lamps[0]);
}

}  // namespace
}  // namespace orbilux
