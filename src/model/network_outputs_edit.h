// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs of network.dat as the Network lights dialog edits them, without a widget: rows in
// file order, each with its protocol and the value of every key any protocol has (a key the
// row's protocol lacks keeps its value, so switching back finds it), typed values checked, the
// status of each row (what the program reports while the row is as saved, else the check of
// what it holds), the fields a row shows with their ranges and tooltips, a strip's length and
// the layout picture's cells. A view (the dialog's list with details) only shows rows and
// hands edits over.
//
// Threads: one thread (the user-interface thread), like the dialog.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/net_protocol.h"

namespace orbilux {

// Which channel (1..18) lights each LED or slot of `config`, 0 for dark ones, in its Order. A
// strip (its protocol has an LED count): LEDs 0 .. the strip's end (`strip_leds`, or the last lit
// LED when that is 0); the slot protocols: slot 1 to 18 slots past the last lit one (at most
// 512). Empty for a protocol without a layout.
std::vector<int> LitChannels(const NetworkOutputConfig& config, int strip_leds);

// What a row's status mark says.
enum class RowMark {
    Sending,   // as saved, and frames go out
    Problem,   // a bad entry, or the program reports a failure
    Inactive,  // disabled, connecting, or changed and not saved yet
};

// One row's status: the program's report while the row is as saved, else its own check.
struct RowStatus {
    bool as_saved = false;              // the row equals the report's entry
    const NetworkOutputReport* report;  // as_saved: the program's report of it; else null
    ConfigProblem problem{};            // not as_saved: why the row as shown cannot run
    // Every reason the row as shown cannot run, as saved or not: the list's (an overlap, a
    // bound on the whole list) first, then the row's own (ConfigProblems).
    std::vector<ConfigProblem> problems;
    int overlaps = 0;                // OverlapsOutput: the other row, 1-based
    std::vector<const NetKey*> bad;  // the fields `problems` are about
    RowMark mark = RowMark::Inactive;
};

// What a view names a row by: the device's name when it said one (UTF-8, any bytes, as the
// device gave it), else the host as typed (CP1251; empty: none, e.g. sACN to its group).
struct RowName {
    std::string device;
    std::string host;
    bool multicast = false;  // no host, and the protocol then sends to a multicast group
};

// One field of a row as a view shows it.
struct RowField {
    const NetKey* key = nullptr;
    const NetKeyUse* use = nullptr;  // how the row's protocol uses it; null: it has no such key
    bool applies = false;            // false: blank and locked, the value kept
    std::string value;               // Text: CP1251 as typed; the others in decimal
};

// The layout picture of a row: the cells and the numbers of its caption.
struct RowPicture {
    std::vector<int> cells;  // LitChannels
    bool strip = false;      // LEDs (else DMX slots)
    int first = 0;           // the first lit LED or slot
    int last = 0;            // the last lit one
    int per_channel = 0;     // LEDs or slots a channel
    int dark = 0;            // cells no channel lights
};

class NetworkOutputsEdit {
  public:
    // The keys of every protocol, each once, in the order they first come (the details' order).
    static const std::vector<const NetKey*>& Keys();

    // The rows of `saved`, which also become what Changed compares with.
    void Load(const std::vector<NetworkOutputConfig>& saved);
    size_t Size() const { return rows_.size(); }
    // The rows as entries, in order; only keys of each row's protocol are kept.
    std::vector<NetworkOutputConfig> Entries() const;
    NetworkOutputConfig Entry(size_t row) const;
    bool Changed() const { return Entries() != saved_; }

    void Add(const NetworkOutputConfig& config);  // at the end
    // A WLED that Find found (its strip entry), for `row`: one more of a sound-sync row's
    // Targets. False, and nothing changed, when the row sends no sound sync, the light is no
    // WLED, or it is a target already.
    [[nodiscard]] bool AddTarget(size_t row, const NetworkOutputConfig& found);
    void Remove(size_t row);

    // The protocol a row shows: an index into NetProtocols(), or Size of it for the unknown
    // protocol it was read with.
    size_t ProtocolChoice(size_t row) const;
    // The choices of `row`: every protocol's name, and the row's unknown one last (CP1251).
    std::vector<std::string> ProtocolChoices(size_t row) const;
    // A new protocol brings its defaults of the keys that follow it and of keys left empty.
    void ChooseProtocol(size_t row, size_t choice);
    const NetProtocolSpec& Spec(size_t row) const;

    RowField Field(size_t row, const NetKey& key) const;
    // A typed value: a Number that is no number is refused (false) and the value stays; text is
    // trimmed. A Layout or Flag takes a number (0 or 1).
    [[nodiscard]] bool SetValue(size_t row, const NetKey& key, std::string_view text);

    // Every row against `reports` (the program's, in file order).
    std::vector<RowStatus> Statuses(const std::vector<NetworkOutputReport>& reports) const;
    // The row's name by its status (Statuses): the device's only while the row is as saved.
    RowName Name(size_t row, const RowStatus& status) const;

    // What the devices said of their strips (`reports` as for Statuses), for each row that still
    // sends to the device of its report (protocol, host and port unchanged).
    void TakeDevices(const std::vector<NetworkOutputReport>& reports);
    // A strip row's length in LEDs: the device's when it reported one, else its Length as typed
    // (0: not given).
    int StripLength(size_t row) const;
    // The device reported the row's length: it is not typed.
    bool StripLengthFromDevice(size_t row) const { return rows_[row].device_leds > 0; }
    // Types a length (kept as the row's Length) unless the device reported one; a length sets
    // Pixels to the LEDs from Start a channel can have (at least 1), 0 leaves Pixels.
    void SetStripLength(size_t row, int leds);
    RowPicture Picture(size_t row) const;

  private:
    struct Row {
        std::string protocol_text;        // CP1251, as read or chosen
        std::string unknown_text;         // the unknown protocol it was read with, else empty
        std::vector<std::string> values;  // by Keys(), Text as CP1251, others in decimal
        int device_leds = 0;              // TakeDevices: the LEDs its WLED reported; 0 none
    };
    size_t KeyIndex(const NetKey& key) const;

    std::vector<Row> rows_;
    std::vector<NetworkOutputConfig> saved_;
};

}  // namespace orbilux
