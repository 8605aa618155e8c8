// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/control_widgets.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace orbilux {

IndicatorWidget::IndicatorWidget(QWidget* parent)
    : QWidget(parent), image_(kIndicatorWidth, kIndicatorHeight, QImage::Format_RGB32) {
    image_.fill(Qt::white);  // blank until the indicators are drawn
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void IndicatorWidget::SetPicture(const IndicatorPicture& picture) {
    for (int y = 0; y < kIndicatorHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < kIndicatorWidth; ++x) {
            // The canvas holds red + 256 * green + 65536 * blue.
            const uint32_t c = picture[static_cast<size_t>(y * kIndicatorWidth + x)];
            line[x] = qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                           static_cast<int>((c >> 16) & 0xFF));
        }
    }
    update();
}

void IndicatorWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawImage(rect(), image_);
}

void IndicatorWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && rect().contains(event->position().toPoint())) {
        emit rightClicked();
    }
    QWidget::mouseReleaseEvent(event);
}

void DropDownList::hidePopup() {
    QComboBox::hidePopup();
    closing_ = true;
    emit popupClosed();
}

ToggleButton::ToggleButton(QWidget* parent) : QPushButton(parent) {
    setCheckable(true);
    ApplyLook();
}

void ToggleButton::checkStateSet() {
    QPushButton::checkStateSet();
    ApplyLook();
}

void ToggleButton::nextCheckState() {
    QPushButton::nextCheckState();
    ApplyLook();
}

void ToggleButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange) {
        ApplyLook();
    }
}

void ToggleButton::ApplyLook() {
    QPalette look = QApplication::palette(this);
    if (isChecked()) {
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            look.setColor(group, QPalette::Button, look.color(group, QPalette::Highlight));
            look.setColor(group, QPalette::ButtonText,
                          look.color(group, QPalette::HighlightedText));
        }
    }
    setPalette(look);
}

}  // namespace orbilux
