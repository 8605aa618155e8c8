// SPDX-License-Identifier: GPL-3.0-or-later
// The one 8 x 80 canvas on which every channel indicator picture is drawn, with the colours and
// the current band index, and the pictures shown in the 18 indicators.
//
// Drawn and shown are apart: the indicators are lights too, so where the lights are held back
// behind the sound (HoldShown), a drawing reaches the window only when the output clock shows
// the pictures handed over with it (ShowPictures); else each drawing shows at once.
//
// Threads: drawing (DrawLamp, DrawBandBar, ClearIndicators), the drawn pictures, HoldShown and
// the colours are guarded by the engine mutex, held by the worker for a cycle and by a handler
// for its run. The 18 shown pictures are written (ShowPictures: from the engine or the clock's
// thread) and copied out under `pictures_mutex_` only, so the user-interface thread can repaint
// without waiting for a cycle.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "model/channels.h"

namespace orbilux {

inline constexpr int kIndicatorWidth = 8;    // pixels
inline constexpr int kIndicatorHeight = 80;  // pixels

// Colours are red + 256 * green + 65536 * blue.
struct IndicatorColors {
    uint32_t spectr = 65280;        // level bar, RGB(0,255,0)
    uint32_t bk_spectr = 7039851;   // bar background, RGB(107,107,107)
    uint32_t br_led = 13619151;     // frame rows around the lamp, RGB(207,207,207)
    uint32_t gd_spectr = 13619151;  // grid lines, RGB(207,207,207)
    // Entry 0: a lamp that is off; 1..18: channel n lit. Defaults of a missing LedColor.dat.
    std::array<uint32_t, 19> lamps = MissingFileLamps();

    static constexpr std::array<uint32_t, 19> MissingFileLamps() {
        std::array<uint32_t, 19> a{};
        a[0] = 12303291;  // RGB(187,187,187)
        for (size_t i = 1; i < a.size(); ++i) {
            a[i] = 255;
        }
        return a;
    }
};

using IndicatorPicture = std::array<uint32_t, kIndicatorWidth * kIndicatorHeight>;  // row-major
// Every drawing spans the full width, so a picture is held as one colour per row; it becomes an
// IndicatorPicture only when it is copied out for painting.
using IndicatorRows = std::array<uint32_t, kIndicatorHeight>;
// The 18 pictures at one moment: indicator n at [n - 1].
using IndicatorPictures = std::array<IndicatorRows, kChannelCount>;

class IndicatorCanvas {
  public:
    IndicatorCanvas();

    IndicatorColors colors;  // engine mutex
    int current_band = 0;    // 0..17, engine mutex

    // Paints the lamp rows in the colour of `channel` (0..18) for `state`, then shows the canvas
    // in indicator `channel` (setting the current band) or, for 0, in all 18.
    void DrawLamp(int channel, int state);
    // As DrawLamp, with the lamp rows in `color` (red + 256 * green + 65536 * blue).
    void DrawLampIn(int channel, uint32_t color);
    // Clamps band_levels[current_band] to 30, draws its bar and shows the canvas in its indicator.
    void DrawBandBar(float* band_levels);
    // For every band: make it current, zero its level and draw its bar.
    void ClearIndicators(float* band_levels);

    const IndicatorRows& Canvas() const { return canvas_; }  // engine mutex

    // true: drawings wait for ShowPictures; false (the start): each shows at once.
    void HoldShown(bool held) { held_ = held; }
    // Counts drawings; the pictures as drawn now, shared until the next drawing (engine mutex).
    uint64_t DrawnVersion() const { return drawn_version_; }
    std::shared_ptr<const IndicatorPictures> Drawn();
    // Shows these pictures; only the indicators they change count as changed.
    void ShowPictures(const IndicatorPictures& pictures);

    // Copies indicator n's picture (1..18) when it changed since `*version`; then updates it.
    bool CopyIfChanged(int n, uint64_t* version, IndicatorPicture* out) const;
    IndicatorPicture Shown(int n) const;

  private:
    void FillRows(int first, int last, uint32_t color);
    void Show(int n);

    IndicatorRows canvas_{};                               // engine mutex
    IndicatorPictures drawn_{};                            // engine mutex
    uint64_t drawn_version_ = 0;                           // engine mutex
    std::shared_ptr<const IndicatorPictures> drawn_copy_;  // engine mutex; drawn_ at its version
    uint64_t drawn_copy_version_ = 0;                      // engine mutex
    bool held_ = false;                                    // engine mutex

    mutable std::mutex pictures_mutex_;
    IndicatorPictures shown_{};                       // guarded by pictures_mutex_
    std::array<uint64_t, kChannelCount> versions_{};  // guarded by pictures_mutex_
};

}  // namespace orbilux
