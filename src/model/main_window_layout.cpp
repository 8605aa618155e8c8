// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/main_window_layout.h"

#include <array>
#include <cstdio>

#include "model/control_ids.h"
#include "model/pins.h"
#include "text/builtin_texts.h"

namespace orbilux {

namespace {

constexpr std::array<int, kChannelCount> kFrequencies = {
    13, 16, 24, 35, 53, 79, 118, 178, 267, 400, 600, 900, 1350, 2024, 3036, 4554, 6830, 10250};

struct PinPlace {
    int list_id;
    int label_id;
    int list_x;
    int list_y;
};

// Pin n at [n - 1]. Two columns of nine; rows 22 pixels apart; a label sits 24 pixels left of and 4
// below its list.
constexpr std::array<PinPlace, kPinCount> kPins = {{
    {27, 46, 205, 35},
    {28, 48, 205, 57},
    {29, 50, 205, 79},
    {30, 52, 205, 101},
    {31, 54, 205, 123},
    {32, 56, 205, 145},
    {33, 58, 205, 167},
    {34, 60, 205, 189},
    {35, 62, 205, 211},
    {36, 47, 285, 35},
    {37, 49, 285, 57},
    {38, 51, 285, 79},
    {39, 53, 285, 101},
    {40, 55, 285, 123},
    {41, 57, 285, 145},
    {42, 59, 285, 167},
    {43, 61, 285, 189},
    {44, 63, 285, 211},
}};

void Make(ControlBoard& board, const ControlSpec& spec) {
    // Ids are fixed constants; a clash is a programming error that tests catch.
    const bool created = board.Create(spec);
    (void)created;
}

ControlSpec Bar(int id, ControlKind kind, Rect r, int lo, int hi, int page) {
    ControlSpec s;
    s.id = id;
    s.kind = kind;
    s.rect = r;
    s.minimum = lo;
    s.maximum = hi;
    s.page = page;
    return s;
}

ControlSpec Plain(int id, ControlKind kind, Rect r) {
    ControlSpec s;
    s.id = id;
    s.kind = kind;
    s.rect = r;
    return s;
}

}  // namespace

int NominalFrequency(int channel) {
    if (channel < 1 || channel > kChannelCount) {
        return 0;
    }
    return kFrequencies[static_cast<size_t>(channel - 1)];
}

std::string ThresholdTooltip(int channel, std::string_view unit) {
    std::string s = std::to_string(NominalFrequency(channel));
    s += ' ';
    s += unit;
    return s;
}

void CreateThresholdControls(ControlBoard& board) {
    for (int n = 1; n <= kChannelCount; ++n) {
        Make(board, Bar(ids::ThresholdBarId(n), ControlKind::VScrollBar,
                        Rect{10 + 9 * (n - 1), 117, 8, 80}, 0, 40, 1));
        board.SetValue(ids::ThresholdBarId(n), 15);
        board.SetTooltip(ids::ThresholdBarId(n), ThresholdTooltip(n, BuiltinText("ac8")));
    }
    Make(board, Plain(ids::kModeList, ControlKind::DropDownList, Rect{3, 238, 80, 20}));
    for (int i = 0; i < 6; ++i) {
        board.AddItem(ids::kModeList, std::string());
    }
}

void CreateFirstGroup(ControlBoard& board) {
    Make(board, Bar(ids::kBrightnessBar, ControlKind::HScrollBar, Rect{10, 218, 80, 16}, 0, 18, 3));
    board.SetValue(ids::kBrightnessBar, 11);
    Make(board, Bar(ids::kStepBar, ControlKind::HScrollBar, Rect{90, 218, 80, 16}, 0, 265, 10));
    board.SetValue(ids::kStepBar, 40);
    Make(board, Bar(ids::kLevelBar, ControlKind::HScrollBar, Rect{10, 200, 80, 16}, 0, 70, 10));
    board.SetValue(ids::kLevelBar, 35);
    Make(board, Bar(ids::kAruBar, ControlKind::HScrollBar, Rect{90, 200, 80, 16}, 1, 70, 10));
    board.SetValue(ids::kAruBar, 35);

    Make(board, Plain(ids::kKeyboardToggle, ControlKind::ToggleButton, Rect{278, 260, 57, 20}));
    board.SetCaption(ids::kKeyboardToggle, std::string(BuiltinText("ac38")));
    Make(board, Plain(ids::kLptToggle, ControlKind::ToggleButton, Rect{181, 260, 57, 20}));
    board.SetCaption(ids::kLptToggle, std::string(texts::kLptCaption));
    Make(board, Plain(ids::kInvertToggle, ControlKind::ToggleButton, Rect{3, 260, 57, 20}));
    board.SetCaption(ids::kInvertToggle, std::string(BuiltinText("ac41")));
    // Both toggles lose their creation texts at once; the language load gives them back.
    board.SetCaption(ids::kKeyboardToggle, std::string());
    board.SetCaption(ids::kInvertToggle, std::string());

    Make(board, Plain(ids::kExpandButton, ControlKind::PushButton, Rect{119, 260, 57, 20}));
    board.SetCaption(ids::kExpandButton, std::string(texts::kExpandCaption));
    Make(board, Plain(ids::kMidThresholdButton, ControlKind::PushButton, Rect{61, 260, 57, 20}));
    board.SetCaption(ids::kMidThresholdButton, std::string(texts::kMidThresholdCaption));

    Make(board, Plain(ids::kAutostartAddButton, ControlKind::PictureButton, Rect{181, 5, 25, 25}));
    board.SetTooltip(ids::kAutostartAddButton, std::string(BuiltinText("ac45")));
    Make(board,
         Plain(ids::kAutostartRemoveButton, ControlKind::PictureButton, Rect{211, 5, 25, 25}));
    board.SetTooltip(ids::kAutostartRemoveButton, std::string(BuiltinText("ac46")));
    Make(board, Plain(ids::kEffectsFileButton, ControlKind::PictureButton, Rect{87, 5, 25, 25}));
    board.SetTooltip(ids::kEffectsFileButton, std::string(texts::kLoadFileTip));

    Make(board, Bar(ids::kEffectSpeedBar, ControlKind::TrackBar, Rect{5, 5, 80, 20}, 0, 5, 0));
    board.SetTooltip(ids::kEffectSpeedBar, std::string(texts::kEffectSpeedTip));

    ControlSpec status = Plain(ids::kUsbStatusText, ControlKind::StaticText, Rect{119, 8, 57, 18});
    status.centred = true;
    Make(board, status);
    board.SetCaption(ids::kUsbStatusText, std::string(texts::kUsbOff));
    board.SetTextColor(ids::kUsbStatusText, Rgb(255, 0, 0));

    Make(board, Plain(ids::kMakerCaption, ControlKind::StaticText, Rect{241, 10, 95, 16}));
    board.SetCaption(ids::kMakerCaption, std::string(texts::kMakerCaption));
    Make(board, Plain(ids::kVersionText, ControlKind::StaticText, Rect{243, 264, 35, 18}));
    board.SetCaption(ids::kVersionText, std::string(texts::kVersion));
    board.SetTextColor(ids::kVersionText, Rgb(0, 0, 255));

    Make(board, Plain(ids::kPresetList, ControlKind::DropDownList, Rect{181, 238, 75, 20}));
    Make(board, Plain(ids::kLanguageList, ControlKind::DropDownList, Rect{260, 238, 75, 20}));
}

void CreateEffectList(ControlBoard& board) {
    Make(board, Plain(ids::kEffectList, ControlKind::DropDownList, Rect{83, 238, 93, 20}));
}

void CreatePinControlsAndIndicators(ControlBoard& board) {
    for (size_t pin = 0; pin < kPins.size(); ++pin) {
        const PinPlace& p = kPins[pin];
        Make(board,
             Plain(p.label_id, ControlKind::StaticText, Rect{p.list_x - 24, p.list_y + 4, 22, 16}));
        board.SetCaption(p.label_id, kPinLabels[pin]);
    }
    for (const PinPlace& p : kPins) {
        Make(board, Plain(p.list_id, ControlKind::DropDownList, Rect{p.list_x, p.list_y, 50, 20}));
        board.AddItem(p.list_id, std::string());
        for (int c = 1; c <= kChannelCount; ++c) {
            board.AddItem(p.list_id, std::to_string(c));
        }
    }
    for (int n = 1; n <= kChannelCount; ++n) {
        Make(board,
             Plain(ids::IndicatorId(n), ControlKind::Picture, Rect{10 + 9 * (n - 1), 35, 8, 80}));
    }
}

void CreateMainWindowControls(ControlBoard& board) {
    CreateThresholdControls(board);
    CreateFirstGroup(board);
    CreateEffectList(board);
    CreatePinControlsAndIndicators(board);
}

}  // namespace orbilux
