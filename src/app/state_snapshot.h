// SPDX-License-Identifier: GPL-3.0-or-later
// The program's state as a page shows it (the phone remote): the lists with their items and the
// selection, the bars and switches, the 18 channels with their colours, the input level and every
// output's status. Any thread reads it without the engine mutex.
//
// Versioned by part: every change takes the next version number, and each part keeps the number
// of its last change, so a reader that keeps what it has (Update) copies, and sends on, only the
// parts that moved. Texts are UTF-8 (the board's CP1251 turned once, when a list changes).
//
// Threads: the board parts follow the board through its listener, on whichever thread changed
// it; the channels are published by the worker each cycle (allocating nothing); the outputs and
// the sound sources by the user-interface thread's 500 ms poll. Readers and listeners on any
// thread, added at any time. `mutex_` guards `state_` and is taken last, briefly, and never while
// calling out (the board is read before it is taken).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "model/channels.h"
#include "model/control_board.h"
#include "model/listener_list.h"
#include "model/network_output.h"
#include "outputs/light_sink.h"
#include "seams/sound_input_choice.h"

namespace orbilux {

struct SnapshotList {
    std::vector<std::string> items;  // UTF-8
    int selected = -1;               // index into items; -1 none
    bool operator==(const SnapshotList&) const = default;
};

// A bar or a toggle; commands::SetBar and SetSwitch take its id.
struct SnapshotControl {
    int id = 0;
    int value = 0;   // a toggle's 0 or 1
    int lowest = 0;  // the reachable range (a toggle's 0..1)
    int highest = 0;
    bool operator==(const SnapshotControl&) const = default;
};

struct SnapshotChannels {
    std::array<bool, kChannelCount> lit{};  // channel n at [n - 1], after inversion
    // Lit colour of channel n at [n - 1], and the colour of a dark lamp: red + 256 * green +
    // 65536 * blue.
    std::array<uint32_t, kChannelCount> colors{};
    uint32_t off_color = 0;
    int32_t input_level = -1;  // 0..32768, peak of the last 20 ms; -1 without samples
    bool operator==(const SnapshotChannels&) const = default;
};

struct SnapshotOutput {
    std::string name;  // the sink's name ("usb", "sACN 192.0.2.5:5568 u1")
    SinkStatus status;
    bool operator==(const SnapshotOutput&) const = default;
};

// The parts, as the bits Update returns.
enum SnapshotPart : uint32_t {
    kSnapshotLists = 1u << 0,     // the four lists, items and selection
    kSnapshotControls = 1u << 1,  // bars and switches
    kSnapshotChannels = 1u << 2,  // lamps, colours, input level
    kSnapshotOutputs = 1u << 3,   // the outputs' statuses, the network outputs' reports
};

struct StateSnapshot {
    uint64_t version = 0;  // of the newest change; 0: nothing read yet
    // The version of each part's last change.
    uint64_t lists_version = 0;
    uint64_t controls_version = 0;
    uint64_t channels_version = 0;
    uint64_t outputs_version = 0;

    SnapshotList presets;
    SnapshotList modes;
    SnapshotList effects;  // its last item is the random choice
    // The sound server's sources by description; selected -1: the default source (or a chosen
    // one not listed now).
    SnapshotList sound_sources;
    std::vector<std::string> sound_source_names;  // what ChooseSoundSource takes, by index
    std::string chosen_source;                    // its name; empty: the default
    std::vector<SnapshotControl> bars;
    std::vector<SnapshotControl> switches;
    SnapshotChannels channels;
    std::vector<SnapshotOutput> outputs;  // every sink (the network lights as one)
    // Each output of network.dat with its state, problem and what its device said.
    std::vector<NetworkOutputReport> network_outputs;
};

class StateSnapshots {
  public:
    // Follows `board` from now on (and reads what it holds already).
    explicit StateSnapshots(ControlBoard& board);
    ~StateSnapshots();
    StateSnapshots(const StateSnapshots&) = delete;
    StateSnapshots& operator=(const StateSnapshots&) = delete;

    // Any thread: the whole state now.
    StateSnapshot Read() const;
    // Any thread: copies into `mine` the parts newer than its versions; the parts copied
    // (SnapshotPart bits), 0 when `mine` is up to date.
    uint32_t Update(StateSnapshot& mine) const;

    // Called with the new version after each change, on the thread that made it, possibly with
    // the engine mutex held and 20 times a second: a listener only notes or queues. Any time.
    [[nodiscard]] int AddListener(std::function<void(uint64_t version)> listener);
    void RemoveListener(int listener_id);

    // The worker, each cycle: the frame's channels and the lamps' dark colour. Allocates nothing.
    void PublishChannels(const LightFrame& frame, uint32_t off_color);
    // The user-interface thread's poll: every sink's status and each network output's report,
    // and the sound sources.
    void PublishOutputs(const std::vector<LightSink*>& sinks,
                        std::vector<NetworkOutputReport> network_outputs);
    void PublishSoundSources(const SoundInputChoice& choice);

  private:
    void OnBoardChange(int id, uint32_t changes);
    void ReadControls();  // which bars and toggles the board holds, and their values
    void Changed(uint64_t StateSnapshot::*part, std::unique_lock<std::mutex>& lock);

    ControlBoard& board_;
    int board_listener_ = 0;
    ListenerList<uint64_t> listeners_;

    mutable std::mutex mutex_;
    StateSnapshot state_;  // guarded by mutex_
};

}  // namespace orbilux
