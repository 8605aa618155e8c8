// The widgets of the controls that Qt has no exact match for.
#pragma once

#include <QComboBox>
#include <QImage>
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

  signals:
    void popupClosed();
};

}  // namespace orbilux
