// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/layout_picture.h"

#include <QPainter>

#include <algorithm>

#include "qt/qt_color.h"

namespace orbilux {
namespace {

constexpr int kPictureHeight = 28;  // pixels
constexpr int kMargin = 2;

}  // namespace

LayoutPicture::LayoutPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("network-layout-picture"));
    setMinimumHeight(kPictureHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LayoutPicture::Show(std::vector<int> channels,
                         const std::array<uint32_t, kChannelCount>& colors) {
    if (channels == channels_ && colors == colors_) {
        return;
    }
    channels_ = std::move(channels);
    colors_ = colors;
    update();
}

QColor LayoutPicture::DarkColor() {
    return QColor(40, 40, 40);
}

QRect LayoutPicture::CellRect(int i) const {
    const int n = static_cast<int>(channels_.size());
    const int w = width() - 2 * kMargin;
    const int left = kMargin + static_cast<int>(int64_t{w} * i / std::max(n, 1));
    const int right = kMargin + static_cast<int>(int64_t{w} * (i + 1) / std::max(n, 1));
    return QRect(left, kMargin, std::max(right - left, 1), height() - 2 * kMargin);
}

void LayoutPicture::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int n = static_cast<int>(channels_.size());
    // Cells wide enough get a gap between them, so that single LEDs can be counted.
    const bool gaps = n > 0 && (width() - 2 * kMargin) / n >= 4;
    auto color = [&](int ch) {
        return ch > 0 ? FromRgb(colors_[static_cast<size_t>(ch - 1)]) : DarkColor();
    };
    if (gaps) {
        for (int i = 0; i < n; ++i) {
            p.fillRect(CellRect(i).adjusted(0, 0, -1, 0), color(channels_[static_cast<size_t>(i)]));
        }
    }
    // Runs of one channel: narrow cells are drawn as one rectangle (a long strip has a million
    // LEDs), and each channel's number goes over its run where it fits, so that neighbouring
    // lamps of one colour can be told apart.
    const QFontMetrics fm = p.fontMetrics();
    for (int i = 0; i < n;) {
        const int ch = channels_[static_cast<size_t>(i)];
        int end = i + 1;
        while (end < n && channels_[static_cast<size_t>(end)] == ch) {
            ++end;
        }
        const QRect run = CellRect(i).united(CellRect(end - 1));
        if (!gaps) {
            p.fillRect(run, color(ch));
        }
        const QString number = QString::number(ch);
        if (ch > 0 && fm.horizontalAdvance(number) + 2 <= run.width()) {
            // By how bright the colour looks: yellow and cyan are light, though their HSL
            // lightness is no more than blue's.
            const QColor c = color(ch);
            const int looks = (299 * c.red() + 587 * c.green() + 114 * c.blue()) / 1000;
            p.setPen(looks > 140 ? Qt::black : Qt::white);
            p.drawText(run, Qt::AlignCenter, number);
        }
        i = end;
    }
}

}  // namespace orbilux
