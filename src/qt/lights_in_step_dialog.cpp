// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/lights_in_step_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "qt/qt_text.h"

namespace orbilux {

LightsInStepDialog::LightsInStepDialog(LightsInStepControl& control, Texts texts, QWidget* parent)
    : QDialog(parent), control_(control), texts_(std::move(texts)) {
    setObjectName(QStringLiteral("lights-in-step"));
    auto tr = [this](const char* key) { return FromCp1251(texts_(key)); };
    setWindowTitle(tr("ac160").remove(QChar(0x2026)));  // no ellipsis in a title

    automatic_ = new QRadioButton(tr("ac161"), this);
    automatic_->setObjectName(QStringLiteral("light-delay-auto"));
    by_hand_ = new QRadioButton(tr("ac162"), this);
    by_hand_->setObjectName(QStringLiteral("light-delay-by-hand"));
    auto* group = new QButtonGroup(this);
    group->addButton(automatic_);
    group->addButton(by_hand_);
    by_hand_ms_ = new QSpinBox(this);
    by_hand_ms_->setObjectName(QStringLiteral("light-delay-ms"));
    by_hand_ms_->setRange(kMinLightDelayMs, kMaxLightDelayMs);
    by_hand_ms_->setSingleStep(10);
    trim_ = new QSlider(Qt::Horizontal, this);
    trim_->setObjectName(QStringLiteral("light-delay-trim"));
    trim_->setRange(kMinLightDelayTrimMs, kMaxLightDelayTrimMs);
    trim_->setSingleStep(5);
    trim_->setPageStep(25);
    trim_value_ = new QLabel(this);
    trim_value_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-250")));
    in_use_ = new QLabel(this);
    in_use_->setObjectName(QStringLiteral("light-delay-in-use"));
    in_use_->setWordWrap(true);
    auto* how = new QLabel(tr("ac175"), this);
    how->setWordWrap(true);
    check_ = new QPushButton(tr("ac164"), this);
    check_->setObjectName(QStringLiteral("light-delay-check"));
    save_ = new QPushButton(tr("ac166"), this);
    save_->setObjectName(QStringLiteral("light-delay-save"));
    auto* close = new QPushButton(tr("ac155"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(automatic_, 0, 0, 1, 3);
    grid->addWidget(by_hand_, 1, 0);
    grid->addWidget(by_hand_ms_, 1, 1);
    grid->addWidget(new QLabel(tr("ac163"), this), 2, 0);
    grid->addWidget(trim_, 2, 1);
    grid->addWidget(trim_value_, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(check_);
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(in_use_);
    layout->addWidget(how);
    layout->addLayout(buttons);

    ShowSetting(control_.Saved());
    saved_ = true;
    connect(automatic_, &QRadioButton::toggled, this, &LightsInStepDialog::Changed);
    connect(by_hand_ms_, &QSpinBox::valueChanged, this, &LightsInStepDialog::Changed);
    connect(trim_, &QSlider::valueChanged, this, &LightsInStepDialog::Changed);
    connect(check_, &QPushButton::clicked, this, [this] {
        if (control_.Checking()) {
            control_.StopCheck();
        } else {
            (void)control_.StartCheck();
        }
        Refresh();
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        control_.Save(FromControls());
        saved_ = true;
        Refresh();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    refresh_ = new QTimer(this);
    refresh_->setInterval(kRefreshMs);
    connect(refresh_, &QTimer::timeout, this, &LightsInStepDialog::Refresh);
    refresh_->start();
    Refresh();
}

LightsInStepDialog::~LightsInStepDialog() = default;

LightDelaySetting LightsInStepDialog::FromControls() const {
    return LightDelaySetting{.automatic = automatic_->isChecked(),
                             .by_hand_ms = by_hand_ms_->value(),
                             .trim_ms = trim_->value()};
}

void LightsInStepDialog::ShowSetting(const LightDelaySetting& s) {
    automatic_->setChecked(s.automatic);
    by_hand_->setChecked(!s.automatic);
    by_hand_ms_->setValue(s.by_hand_ms);
    trim_->setValue(s.trim_ms);
}

void LightsInStepDialog::Changed() {
    saved_ = false;
    control_.Try(FromControls());
    Refresh();
}

void LightsInStepDialog::Refresh() {
    const bool automatic = automatic_->isChecked();
    by_hand_ms_->setEnabled(!automatic);
    trim_->setEnabled(automatic);  // the trim is added to the server's figure only
    trim_value_->setText(QString::number(trim_->value()));
    in_use_->setText(FromCp1251(control_.InUseText()));
    check_->setText(FromCp1251(texts_(control_.Checking() ? "ac165" : "ac164")));
    save_->setEnabled(!saved_);
}

void LightsInStepDialog::done(int result) {
    control_.StopCheck();
    if (!saved_) {
        control_.Try(control_.Saved());
    }
    QDialog::done(result);
}

}  // namespace orbilux
