// SPDX-License-Identifier: GPL-3.0-or-later
// The picture under the network dialog's details: the LEDs of a strip or the slots of a DMX
// universe in a row, each drawn in the lamp colour of the channel that lights it, the ones no
// channel lights dark.
//
// Threads: user-interface thread only.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "model/channels.h"
#include "model/network_outputs_edit.h"  // LitChannels, the cells it draws

namespace orbilux {

class LayoutPicture final : public QWidget {
    Q_OBJECT
  public:
    explicit LayoutPicture(QWidget* parent = nullptr);
    // `colors`: each channel's lit colour (red + 256 * green + 65536 * blue).
    void Show(std::vector<int> channels, const std::array<uint32_t, kChannelCount>& colors);
    // Where cell `i` is drawn (for a look at the picture).
    QRect CellRect(int i) const;
    static QColor DarkColor();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<int> channels_;
    std::array<uint32_t, kChannelCount> colors_{};
};

}  // namespace orbilux
