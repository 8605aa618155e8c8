// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/indicator_sink.h"

namespace orbilux {

IndicatorSink::IndicatorSink(IndicatorCanvas& canvas) : canvas_(canvas) {
    canvas_.HoldShown(true);
}

void IndicatorSink::Show(const LightFrame& frame) {
    if (frame.indicators) {
        canvas_.ShowPictures(*frame.indicators);
    }
}

}  // namespace orbilux
