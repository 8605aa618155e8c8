// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/state_snapshot.h"

#include <algorithm>

#include "model/control_ids.h"
#include "text/cp1251.h"

namespace orbilux {

namespace {

bool IsBar(ControlKind kind) {
    return kind == ControlKind::VScrollBar || kind == ControlKind::HScrollBar ||
           kind == ControlKind::TrackBar;
}

SnapshotList* ListOf(StateSnapshot& s, int id) {
    switch (id) {
        case ids::kPresetList:
            return &s.presets;
        case ids::kModeList:
            return &s.modes;
        case ids::kEffectList:
            return &s.effects;
        default:
            return nullptr;
    }
}

std::vector<std::string> Utf8Items(const ControlBoard& board, int id) {
    std::vector<std::string> items = board.Items(id);
    for (std::string& item : items) {
        item = Cp1251ToUtf8(item);
    }
    return items;
}

}  // namespace

StateSnapshots::StateSnapshots(ControlBoard& board) : board_(board) {
    board_listener_ =
        board_.AddListener([this](int id, uint32_t changes) { OnBoardChange(id, changes); });
    for (const int id : {ids::kPresetList, ids::kModeList, ids::kEffectList}) {
        if (board_.Exists(id)) {
            OnBoardChange(id, kChangeItems);
        }
    }
    ReadControls();
}

StateSnapshots::~StateSnapshots() {
    board_.RemoveListener(board_listener_);
}

StateSnapshot StateSnapshots::Read() const {
    std::lock_guard lock(mutex_);
    return state_;
}

uint32_t StateSnapshots::Update(StateSnapshot& mine) const {
    std::lock_guard lock(mutex_);
    uint32_t parts = 0;
    if (mine.lists_version != state_.lists_version) {
        mine.presets = state_.presets;
        mine.modes = state_.modes;
        mine.effects = state_.effects;
        mine.sound_sources = state_.sound_sources;
        mine.sound_source_names = state_.sound_source_names;
        mine.chosen_source = state_.chosen_source;
        mine.lists_version = state_.lists_version;
        parts |= kSnapshotLists;
    }
    if (mine.controls_version != state_.controls_version) {
        mine.bars = state_.bars;
        mine.switches = state_.switches;
        mine.controls_version = state_.controls_version;
        parts |= kSnapshotControls;
    }
    if (mine.channels_version != state_.channels_version) {
        mine.channels = state_.channels;
        mine.channels_version = state_.channels_version;
        parts |= kSnapshotChannels;
    }
    if (mine.outputs_version != state_.outputs_version) {
        mine.outputs = state_.outputs;
        mine.network_outputs = state_.network_outputs;
        mine.outputs_version = state_.outputs_version;
        parts |= kSnapshotOutputs;
    }
    mine.version = state_.version;
    return parts;
}

int StateSnapshots::AddListener(std::function<void(uint64_t version)> listener) {
    return listeners_.Add(std::move(listener));
}

void StateSnapshots::RemoveListener(int listener_id) {
    listeners_.Remove(listener_id);
}

void StateSnapshots::Changed(uint64_t StateSnapshot::*part, std::unique_lock<std::mutex>& lock) {
    const uint64_t version = ++state_.version;
    state_.*part = version;
    lock.unlock();
    listeners_.Call(version);
}

void StateSnapshots::OnBoardChange(int id, uint32_t changes) {
    if (id == ids::kPresetList || id == ids::kModeList || id == ids::kEffectList) {
        // The items are read (and turned into UTF-8) only when they changed: a selection that
        // moves in a cycle allocates nothing.
        const bool items = (changes & (kChangeItems | kChangeCreated)) != 0;
        if (!items && (changes & kChangeValue) == 0) {
            return;
        }
        std::vector<std::string> read;
        if (items) {
            read = Utf8Items(board_, id);
        }
        const int selected = board_.Value(id);
        std::unique_lock lock(mutex_);
        SnapshotList& list = *ListOf(state_, id);
        if (list.selected == selected && (!items || list.items == read)) {
            return;
        }
        list.selected = selected;
        if (items) {
            list.items = std::move(read);
        }
        Changed(&StateSnapshot::lists_version, lock);
        return;
    }
    if ((changes & kChangeCreated) != 0) {
        ReadControls();
        return;
    }
    if ((changes & kChangeValue) == 0) {
        return;
    }
    const int value = board_.Value(id);
    std::unique_lock lock(mutex_);
    for (std::vector<SnapshotControl>* controls : {&state_.bars, &state_.switches}) {
        const auto it = std::find_if(controls->begin(), controls->end(),
                                     [id](const SnapshotControl& c) { return c.id == id; });
        if (it != controls->end()) {
            if (it->value == value) {
                return;
            }
            it->value = value;
            Changed(&StateSnapshot::controls_version, lock);
            return;
        }
    }
}

void StateSnapshots::ReadControls() {
    std::vector<SnapshotControl> bars;
    std::vector<SnapshotControl> switches;
    for (int id : board_.Ids()) {
        const ControlKind kind = board_.Spec(id).kind;
        if (IsBar(kind)) {
            bars.push_back({id, board_.Value(id), board_.Lowest(id), board_.Highest(id)});
        } else if (kind == ControlKind::ToggleButton) {
            switches.push_back({id, board_.Value(id), 0, 1});
        }
    }
    std::unique_lock lock(mutex_);
    if (bars == state_.bars && switches == state_.switches) {
        return;
    }
    state_.bars = std::move(bars);
    state_.switches = std::move(switches);
    Changed(&StateSnapshot::controls_version, lock);
}

void StateSnapshots::PublishChannels(const LightFrame& frame, uint32_t off_color) {
    SnapshotChannels now;
    for (size_t n = 0; n < now.lit.size(); ++n) {
        now.lit[n] = frame.bank[n + 1] != 0;
    }
    now.colors = frame.lit_colors;
    now.off_color = off_color;
    now.input_level = frame.analysis.input_level;
    std::unique_lock lock(mutex_);
    if (now == state_.channels) {
        return;
    }
    state_.channels = now;
    Changed(&StateSnapshot::channels_version, lock);
}

void StateSnapshots::PublishOutputs(const std::vector<LightSink*>& sinks,
                                    std::vector<NetworkOutputReport> network_outputs) {
    std::vector<SnapshotOutput> outputs;
    outputs.reserve(sinks.size());
    for (const LightSink* sink : sinks) {
        outputs.push_back({sink->Name(), sink->Status()});
    }
    std::unique_lock lock(mutex_);
    if (outputs == state_.outputs && network_outputs == state_.network_outputs) {
        return;
    }
    state_.outputs = std::move(outputs);
    state_.network_outputs = std::move(network_outputs);
    Changed(&StateSnapshot::outputs_version, lock);
}

void StateSnapshots::PublishSoundSources(const SoundInputChoice& choice) {
    SnapshotList list;
    std::vector<std::string> names;
    std::string chosen = choice.Chosen();
    for (const SoundSource& source : choice.Sources()) {
        if (source.name == chosen && !chosen.empty()) {
            list.selected = static_cast<int>(names.size());
        }
        list.items.push_back(source.description);
        names.push_back(source.name);
    }
    std::unique_lock lock(mutex_);
    if (list == state_.sound_sources && names == state_.sound_source_names &&
        chosen == state_.chosen_source) {
        return;
    }
    state_.sound_sources = std::move(list);
    state_.sound_source_names = std::move(names);
    state_.chosen_source = std::move(chosen);
    Changed(&StateSnapshot::lists_version, lock);
}

}  // namespace orbilux
