// SPDX-License-Identifier: GPL-3.0-or-later
// "Sound and lights in step": Auto or by hand, the trim, the figure in use now, and the timing
// check (a click a second, the lights flashing white with it) with the trim to move while it
// runs. What the controls say is in use at once; Save keeps it, closing without saving puts
// the saved setting back and stops a check.
//
// Threads: the user-interface thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>

#include "model/lights_in_step_control.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace orbilux {

class LightsInStepDialog final : public QDialog {
    Q_OBJECT
  public:
    using Texts = std::function<std::string(std::string_view key)>;  // CP1251 by key
    LightsInStepDialog(LightsInStepControl& control, Texts texts, QWidget* parent = nullptr);
    ~LightsInStepDialog() override;

    // How often the figure in use is read again while the dialog is open, milliseconds.
    static constexpr int kRefreshMs = 500;

  protected:
    void done(int result) override;

  private:
    LightDelaySetting FromControls() const;
    void ShowSetting(const LightDelaySetting& setting);
    void Changed();
    void Refresh();

    LightsInStepControl& control_;
    Texts texts_;
    QRadioButton* automatic_ = nullptr;
    QRadioButton* by_hand_ = nullptr;
    QSpinBox* by_hand_ms_ = nullptr;
    QSlider* trim_ = nullptr;
    QLabel* trim_value_ = nullptr;
    QLabel* in_use_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* save_ = nullptr;
    QTimer* refresh_ = nullptr;
    bool saved_ = false;  // the controls as they are were saved
};

}  // namespace orbilux
