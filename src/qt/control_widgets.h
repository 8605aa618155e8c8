// SPDX-License-Identifier: GPL-3.0-or-later
// The widgets of the controls that Qt has no exact match for.
#pragma once

#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QWidget>

#include "model/indicator_canvas.h"

namespace orbilux {

// A channel indicator: shows the 8 x 80 picture it was last given and reports right clicks
// (on the button's release, as the program expects).
class IndicatorWidget final : public QWidget {
    Q_OBJECT
  public:
    explicit IndicatorWidget(QWidget* parent);
    void SetPicture(const IndicatorPicture& picture);

  signals:
    void rightClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QImage image_;
};

// A drop-down list that also says when its list closes, chosen item or not.
class DropDownList final : public QComboBox {
    Q_OBJECT
  public:
    explicit DropDownList(QWidget* parent) : QComboBox(parent) {}
    void hidePopup() override;
    // True from a close of the list until the queued close report has been taken: a choice
    // reported meanwhile came from the list.
    bool Closing() const { return closing_; }
    void TakeClosing() { closing_ = false; }

  signals:
    void popupClosed();

  private:
    bool closing_ = false;
};

// A toggle button whose pressed state reads at a glance: pressed, it takes the palette's
// highlight colours (the desktop's own "selected" look), whichever style draws it. Set by the
// user or by the program alike.
class ToggleButton final : public QPushButton {
    Q_OBJECT
  public:
    explicit ToggleButton(QWidget* parent);

  protected:
    void checkStateSet() override;   // set by the program
    void nextCheckState() override;  // set by the user's click
    void changeEvent(QEvent* event) override;

  private:
    void ApplyLook();
};

}  // namespace orbilux
