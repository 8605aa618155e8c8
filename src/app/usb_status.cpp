// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/usb_status.h"

#include "model/control_ids.h"
#include "text/builtin_texts.h"

namespace orbilux {

namespace {

constexpr uint32_t kUsbOnColor = Rgb(15, 255, 0);
constexpr uint32_t kUsbOffColor = Rgb(255, 0, 0);

}  // namespace

void ShowUsbStatus(ControlBoard& board, const SinkStatus& status) {
    const bool on = status.state == SinkState::Working;
    board.SetCaption(ids::kUsbStatusText, std::string(on ? texts::kUsbOn : texts::kUsbOff));
    board.SetTextColor(ids::kUsbStatusText, on ? kUsbOnColor : kUsbOffColor);
}

}  // namespace orbilux
