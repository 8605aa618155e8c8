// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/control_board.h"

#include <algorithm>

namespace orbilux {

namespace {

bool IsBar(ControlKind k) {
    return k == ControlKind::VScrollBar || k == ControlKind::HScrollBar ||
           k == ControlKind::TrackBar;
}

}  // namespace

bool ControlBoard::Create(const ControlSpec& spec) {
    {
        std::lock_guard lock(mutex_);
        if (spec.id < 0 || spec.id >= kMaxControlId || controls_[static_cast<size_t>(spec.id)]) {
            return false;
        }
        auto c = std::make_unique<Control>();
        c->spec = spec;
        if (spec.kind == ControlKind::DropDownList) {
            c->value = -1;
        } else if (IsBar(spec.kind)) {
            c->value = spec.minimum;
        }
        controls_[static_cast<size_t>(spec.id)] = std::move(c);
        order_.push_back(spec.id);
    }
    Notify(spec.id, kChangeCreated);
    return true;
}

bool ControlBoard::Exists(int id) const {
    std::lock_guard lock(mutex_);
    return FindLocked(id) != nullptr;
}

ControlSpec ControlBoard::Spec(int id) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindLocked(id);
    return c ? c->spec : ControlSpec{};
}

std::vector<int> ControlBoard::Ids() const {
    std::lock_guard lock(mutex_);
    return order_;
}

int ControlBoard::Lowest(int id) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindLocked(id);
    if (c == nullptr) {
        return 0;
    }
    if (c->spec.kind == ControlKind::DropDownList) {
        return -1;
    }
    return IsBar(c->spec.kind) ? c->spec.minimum : 0;
}

int ControlBoard::Highest(int id) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindLocked(id);
    if (c == nullptr) {
        return 0;
    }
    if (c->spec.kind == ControlKind::DropDownList) {
        return static_cast<int>(c->items.size()) - 1;
    }
    if (IsBar(c->spec.kind)) {
        return std::max(c->spec.minimum, c->spec.maximum - c->spec.page);
    }
    return 1;
}

int ControlBoard::ClampLocked(const Control& c, int value) const {
    switch (c.spec.kind) {
        case ControlKind::VScrollBar:
        case ControlKind::HScrollBar:
        case ControlKind::TrackBar: {
            const int hi = std::max(c.spec.minimum, c.spec.maximum - c.spec.page);
            return std::clamp(value, c.spec.minimum, hi);
        }
        case ControlKind::ToggleButton:
            return value != 0 ? 1 : 0;
        case ControlKind::DropDownList:
            return (value >= 0 && value < static_cast<int>(c.items.size())) ? value : -1;
        default:
            return value;
    }
}

int ControlBoard::Value(int id) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindLocked(id);
    if (c == nullptr) {
        return 0;
    }
    return c->value;
}

void ControlBoard::SetValue(int id, int value) {
    {
        std::lock_guard lock(mutex_);
        Control* c = FindLocked(id);
        if (c == nullptr) {
            return;
        }
        const int v = ClampLocked(*c, value);
        if (v == c->value) {
            return;
        }
        c->value = v;
    }
    Notify(id, kChangeValue);
}

std::string ControlBoard::Text(int id) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindLocked(id);
    if (c == nullptr) {
        return {};
    }
    if (c->spec.kind == ControlKind::DropDownList) {
        if (c->value < 0 || c->value >= static_cast<int>(c->items.size())) {
            return {};
        }
        return c->items[static_cast<size_t>(c->value)];
    }
    return c->caption;
}

void ControlBoard::SetCaption(int id, std::string text) {
    {
        std::lock_guard lock(mutex_);
        Control* c = FindLocked(id);
        if (c == nullptr) {
            return;
        }
        c->caption = std::move(text);
    }
    Notify(id, kChangeCaption);
}

std::string ControlBoard::Tooltip(int id) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindLocked(id);
    return c ? c->tooltip : std::string();
}

void ControlBoard::SetTooltip(int id, std::string text) {
    {
        std::lock_guard lock(mutex_);
        Control* c = FindLocked(id);
        if (c == nullptr) {
            return;
        }
        c->tooltip = std::move(text);
    }
    Notify(id, kChangeTooltip);
}

uint32_t ControlBoard::TextColor(int id) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindLocked(id);
    return c ? c->color : 0;
}

void ControlBoard::SetTextColor(int id, uint32_t rgb) {
    {
        std::lock_guard lock(mutex_);
        Control* c = FindLocked(id);
        if (c == nullptr) {
            return;
        }
        c->color = rgb;
    }
    Notify(id, kChangeColor);
}

void ControlBoard::AddItem(int id, std::string text) {
    {
        std::lock_guard lock(mutex_);
        Control* c = FindLocked(id);
        if (c == nullptr || c->spec.kind != ControlKind::DropDownList) {
            return;
        }
        c->items.push_back(std::move(text));
    }
    Notify(id, kChangeItems);
}

void ControlBoard::SetItemText(int id, int index, std::string text) {
    {
        std::lock_guard lock(mutex_);
        Control* c = FindLocked(id);
        if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) {
            return;
        }
        c->items[static_cast<size_t>(index)] = std::move(text);
    }
    Notify(id, kChangeItems);
}

std::string ControlBoard::ItemText(int id, int index) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindLocked(id);
    if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) {
        return {};
    }
    return c->items[static_cast<size_t>(index)];
}

int ControlBoard::ItemCount(int id) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindLocked(id);
    return c ? static_cast<int>(c->items.size()) : 0;
}

std::vector<std::string> ControlBoard::Items(int id) const {
    std::lock_guard lock(mutex_);
    const Control* c = FindLocked(id);
    return c ? c->items : std::vector<std::string>{};
}

void ControlBoard::ClearItems(int id) {
    uint32_t changes = kChangeItems;
    {
        std::lock_guard lock(mutex_);
        Control* c = FindLocked(id);
        if (c == nullptr) {
            return;
        }
        c->items.clear();
        if (c->value != -1) {
            c->value = -1;
            changes |= kChangeValue;
        }
    }
    Notify(id, changes);
}

ControlBoard::Control* ControlBoard::FindLocked(int id) {
    if (id < 0 || id >= kMaxControlId) {
        return nullptr;
    }
    return controls_[static_cast<size_t>(id)].get();
}

const ControlBoard::Control* ControlBoard::FindLocked(int id) const {
    if (id < 0 || id >= kMaxControlId) {
        return nullptr;
    }
    return controls_[static_cast<size_t>(id)].get();
}

int ControlBoard::AddListener(Listener listener) {
    return listeners_.Add(std::move(listener));
}

void ControlBoard::RemoveListener(int listener_id) {
    listeners_.Remove(listener_id);
}

void ControlBoard::Notify(int id, uint32_t changes) const {
    listeners_.Call(id, changes);
}

}  // namespace orbilux
