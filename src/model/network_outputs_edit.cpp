// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/network_outputs_edit.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "model/channel_order.h"
#include "model/channels.h"

namespace orbilux {
namespace {

std::string_view Trimmed(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A whole decimal int, an optional sign before it.
bool ParseInt(std::string_view s, int& out) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && error == std::errc() && end == s.data() + s.size();
}

int NumberOf(const std::string& value) {
    int n = 0;
    (void)ParseInt(value, n);
    return n;
}

std::string ValueOf(const NetworkOutputConfig& c, const NetKey& key) {
    return key.kind == KeyKind::Text || !key.word.empty() ? KeyText(c, key)
                                                          : std::to_string(KeyNumber(c, key));
}

}  // namespace

std::vector<int> LitChannels(const NetworkOutputConfig& config, int strip_leds) {
    std::vector<int> cells;
    const NetProtocolSpec& spec = SpecOf(config.protocol);
    const ChannelOrder order = OrderOf(config);
    if (spec.leds != nullptr) {
        const int64_t start = std::max(config.start, 0);
        int64_t span = 0;  // LEDs from Start the channels light, in `order`
        int64_t length = 0;
        if (AutoPixels(config)) {
            span = AutoLeds(config, strip_leds);
            length = strip_leds > 0 ? strip_leds : start + span;
        } else {
            const int64_t pixels = std::clamp(config.pixels, 1, kMaxPixelsPerChannel);
            span = pixels * kChannelCount * OrderCopies(order);
            length = strip_leds > 0 ? strip_leds : start + span;
        }
        std::vector<int> lit(static_cast<size_t>(span), 0);
        const int64_t forward = static_cast<int64_t>(ForwardCells(lit.size(), order));
        for (int ch = 0; ch < kChannelCount; ++ch) {
            for (int64_t i = AutoChannelStart(forward, ch); i < AutoChannelStart(forward, ch + 1);
                 ++i) {
                lit[static_cast<size_t>(i)] = ch + 1;
            }
        }
        OrderCells(std::span<int>(lit), 1, order);
        cells.assign(
            static_cast<size_t>(std::min<int64_t>(length, start + span + kMaxPixelsPerChannel)), 0);
        for (int64_t i = 0; i < span && start + i < static_cast<int64_t>(cells.size()); ++i) {
            cells[static_cast<size_t>(start + i)] = lit[static_cast<size_t>(i)];
        }
        return cells;
    }
    if (FindProtocol(config.protocol) == nullptr || FindKey(spec, kLayoutKey) == nullptr) {
        return cells;
    }
    const int width = SlotWidth(config.layout);
    const int span = SlotSpan(config);
    std::vector<int> lit(static_cast<size_t>(span));
    for (int n = 0; n < span; ++n) {
        lit[static_cast<size_t>(n)] = n / width + 1;
    }
    OrderCells(std::span<int>(lit), static_cast<size_t>(width), order);
    // Up to a channel's worth of slots past the last lit one: all 512 would leave the lit ones
    // too narrow to read.
    const int64_t last = int64_t{config.start} - 1 + span;
    cells.assign(static_cast<size_t>(std::clamp<int64_t>(last + kChannelCount, 1, kDmxSlots)), 0);
    for (int n = 0; n < span; ++n) {
        const int64_t slot = int64_t{config.start} - 1 + n;  // cell 0 is slot 1
        if (slot >= 0 && slot < static_cast<int64_t>(cells.size())) {
            cells[static_cast<size_t>(slot)] = lit[static_cast<size_t>(n)];
        }
    }
    return cells;
}

const std::vector<const NetKey*>& NetworkOutputsEdit::Keys() {
    static const std::vector<const NetKey*> keys = [] {
        std::vector<const NetKey*> k;
        for (const NetProtocolSpec* spec : NetProtocols()) {
            for (const NetKeyUse& use : spec->keys) {
                if (std::find(k.begin(), k.end(), use.key) == k.end()) {
                    k.push_back(use.key);
                }
            }
        }
        return k;
    }();
    return keys;
}

size_t NetworkOutputsEdit::KeyIndex(const NetKey& key) const {
    const auto& keys = Keys();
    return static_cast<size_t>(std::find(keys.begin(), keys.end(), &key) - keys.begin());
}

void NetworkOutputsEdit::Load(const std::vector<NetworkOutputConfig>& saved) {
    rows_.clear();
    for (const NetworkOutputConfig& c : saved) {
        Add(c);
    }
    saved_ = Entries();
}

bool NetworkOutputsEdit::AddTarget(size_t row, const NetworkOutputConfig& found) {
    if (row >= rows_.size() || Spec(row).protocol != NetProtocol::SoundSync ||
        found.protocol != NetProtocol::Ddp || found.host.empty()) {
        return false;
    }
    const std::string targets = Field(row, kTargetsKey).value;
    const std::vector<std::string> list = TargetList(targets);
    if (std::find(list.begin(), list.end(), found.host) != list.end()) {
        return false;
    }
    return SetValue(row, kTargetsKey, list.empty() ? found.host : targets + ", " + found.host);
}

void NetworkOutputsEdit::Add(const NetworkOutputConfig& c) {
    Row row;
    const bool known = FindProtocol(c.protocol) != nullptr;
    row.protocol_text = known ? std::string(c.protocol.Name()) : c.protocol_text;
    row.unknown_text = known ? std::string() : c.protocol_text;
    for (const NetKey* key : Keys()) {
        row.values.push_back(ValueOf(c, *key));
    }
    rows_.push_back(std::move(row));
}

void NetworkOutputsEdit::Remove(size_t row) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

NetworkOutputConfig NetworkOutputsEdit::Entry(size_t r) const {
    const Row& row = rows_[r];
    NetworkOutputConfig c;
    c.protocol_text = row.protocol_text;
    c.protocol = ProtocolFromText(c.protocol_text);
    const NetProtocolSpec& spec = SpecOf(c.protocol);
    const auto& keys = Keys();
    for (size_t k = 0; k < keys.size(); ++k) {
        const NetKey& key = *keys[k];
        if (FindKey(spec, key) == nullptr) {
            continue;  // not this protocol's: the entry keeps no value of it
        }
        if (key.kind == KeyKind::Text) {
            SetKeyText(c, key, Trimmed(row.values[k]));
        } else {
            SetKeyNumber(c, key, NumberFromWord(key, row.values[k]));
        }
    }
    return c;
}

std::vector<NetworkOutputConfig> NetworkOutputsEdit::Entries() const {
    std::vector<NetworkOutputConfig> out;
    out.reserve(rows_.size());
    for (size_t r = 0; r < rows_.size(); ++r) {
        out.push_back(Entry(r));
    }
    return out;
}

const NetProtocolSpec& NetworkOutputsEdit::Spec(size_t row) const {
    return SpecOf(ProtocolFromText(rows_[row].protocol_text));
}

size_t NetworkOutputsEdit::ProtocolChoice(size_t row) const {
    const auto specs = NetProtocols();
    const NetProtocolSpec* spec = FindProtocol(ProtocolFromText(rows_[row].protocol_text));
    const auto at = std::find(specs.begin(), specs.end(), spec);
    return static_cast<size_t>(at - specs.begin());
}

std::vector<std::string> NetworkOutputsEdit::ProtocolChoices(size_t row) const {
    std::vector<std::string> names;
    for (const NetProtocolSpec* spec : NetProtocols()) {
        names.emplace_back(spec->protocol.Name());
    }
    if (!rows_[row].unknown_text.empty()) {
        names.push_back(rows_[row].unknown_text);
    }
    return names;
}

void NetworkOutputsEdit::ChooseProtocol(size_t r, size_t choice) {
    const auto specs = NetProtocols();
    Row& row = rows_[r];
    if (choice >= specs.size()) {
        row.protocol_text = row.unknown_text;
        return;
    }
    const NetProtocolSpec& spec = *specs[choice];
    const NetProtocolSpec& old = SpecOf(ProtocolFromText(row.protocol_text));
    row.protocol_text = std::string(spec.protocol.Name());
    const auto& keys = Keys();
    for (size_t k = 0; k < keys.size(); ++k) {
        const NetKeyUse* use = FindKey(spec, *keys[k]);
        // A key the old protocol lacked starts from the new one's default.
        const NetKeyUse* had = FindKey(old, *keys[k]);
        if (use != nullptr && use->new_takes_word && (had == nullptr || !had->applies)) {
            row.values[k] = std::string(keys[k]->word);  // as a new entry of the protocol
        } else if (use != nullptr && (keys[k]->follows_protocol || row.values[k].empty())) {
            row.values[k] = keys[k]->kind == KeyKind::Number ? std::to_string(use->number)
                                                             : std::string(use->text);
        }
    }
}

RowField NetworkOutputsEdit::Field(size_t row, const NetKey& key) const {
    RowField f;
    f.key = &key;
    f.use = FindKey(Spec(row), key);
    f.applies = f.use != nullptr && f.use->applies;
    const size_t k = KeyIndex(key);
    f.value = k < rows_[row].values.size() ? rows_[row].values[k] : std::string();
    return f;
}

bool NetworkOutputsEdit::SetValue(size_t row, const NetKey& key, std::string_view text) {
    const size_t k = KeyIndex(key);
    if (k >= Keys().size()) {
        return false;
    }
    text = Trimmed(text);
    std::string value(text);
    int number = 0;
    if (!key.word.empty() && !ParseInt(text, number) &&
        NumberFromWord(key, text) == key.word_number) {
        rows_[row].values[k] = std::string(key.word);
        return true;
    }
    if (key.kind != KeyKind::Text) {
        int n = 0;
        if (!ParseInt(text, n)) {
            return false;  // not a number: the field shows its value again
        }
        value = std::to_string(n);
    }
    rows_[row].values[k] = std::move(value);
    return true;
}

std::vector<RowStatus> NetworkOutputsEdit::Statuses(
    const std::vector<NetworkOutputReport>& reports) const {
    const std::vector<NetworkOutputConfig> shown = Entries();
    const ListCheck check = CheckList(shown);
    const std::vector<ConfigProblem>& problems = check.problems;
    std::vector<RowStatus> out(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        RowStatus& s = out[i];
        const NetProtocolSpec& spec = SpecOf(shown[i].protocol);
        // A row edited since the last save shows the check of what it holds.
        bool same = i < reports.size() && reports[i].config.protocol == shown[i].protocol;
        for (const NetKeyUse& use : spec.keys) {
            same = same && KeyText(reports[i].config, *use.key) == KeyText(shown[i], *use.key);
        }
        s.as_saved = same;
        s.report = same ? &reports[i] : nullptr;
        s.problem = same ? ConfigProblem::None : problems[i];
        s.overlaps = check.shared.overlaps[i];
        if (problems[i] != ConfigProblem::None) {
            s.problems = ConfigProblems(shown[i]);
            if (std::find(s.problems.begin(), s.problems.end(), problems[i]) == s.problems.end()) {
                s.problems.insert(s.problems.begin(), problems[i]);
            }
        }
        for (const NetKeyUse& use : spec.keys) {
            for (const ConfigProblem p : s.problems) {
                if (use.applies && (use.key->out_of_range == p || use.key->missing == p)) {
                    s.bad.push_back(use.key);
                    break;
                }
            }
        }
        if (same) {
            const NetState state = reports[i].state;
            s.mark = state == NetState::Sending ? RowMark::Sending
                     : state == NetState::Disabled || state == NetState::Connecting
                         ? RowMark::Inactive
                         : RowMark::Problem;
        } else {
            s.mark = s.problem != ConfigProblem::None ? RowMark::Problem : RowMark::Inactive;
        }
    }
    return out;
}

RowName NetworkOutputsEdit::Name(size_t row, const RowStatus& status) const {
    RowName name;
    if (status.as_saved && status.report != nullptr &&
        status.report->device.answer == DeviceInfo::Answer::Answered) {
        name.device = status.report->device.name;
    }
    const NetKeyUse* host = FindKey(Spec(row), kHostKey);
    if (host != nullptr) {
        name.host = std::string(Trimmed(Field(row, kHostKey).value));
        name.multicast = name.host.empty() && !host->required &&
                         FindProtocol(ProtocolFromText(rows_[row].protocol_text)) != nullptr;
    }
    return name;
}

void NetworkOutputsEdit::TakeDevices(const std::vector<NetworkOutputReport>& reports) {
    for (size_t r = 0; r < rows_.size(); ++r) {
        // The same device while the row still sends to it, whatever else was edited.
        const NetworkOutputConfig c = Entry(r);
        const NetworkOutputReport* report = r < reports.size() ? &reports[r] : nullptr;
        const bool same = report != nullptr && report->config.protocol == c.protocol &&
                          report->config.host == c.host && report->config.port == c.port;
        const DeviceInfo& device = same ? report->device : DeviceInfo{};
        rows_[r].device_leds = device.answer == DeviceInfo::Answer::Answered && device.wled
                                   ? std::max(device.leds, 0)
                                   : 0;
    }
}

int NetworkOutputsEdit::StripLength(size_t row) const {
    if (FindKey(Spec(row), kLengthKey) == nullptr) {
        return 0;
    }
    return rows_[row].device_leds > 0 ? rows_[row].device_leds
                                      : std::max(NumberOf(Field(row, kLengthKey).value), 0);
}

void NetworkOutputsEdit::SetStripLength(size_t row, int leds) {
    if (FindKey(Spec(row), kLengthKey) == nullptr || rows_[row].device_leds > 0) {
        return;  // the device's own count stands
    }
    (void)SetValue(row, kLengthKey, std::to_string(std::max(leds, 0)));
    if (leds > 0 && !AutoPixels(Entry(row))) {  // auto shares whatever length the strip has
        const int start = NumberOf(Field(row, kStartKey).value);
        const int each = kChannelCount * OrderCopies(OrderOf(Entry(row)));
        const int pixels = std::clamp((leds - start) / each, 1, kMaxPixelsPerChannel);
        (void)SetValue(row, kPixelsKey, std::to_string(pixels));
    }
}

RowPicture NetworkOutputsEdit::Picture(size_t row) const {
    const NetworkOutputConfig c = Entry(row);
    RowPicture p;
    p.strip = SpecOf(c.protocol).leds != nullptr;
    const int copies = OrderCopies(OrderOf(c));
    p.cells = LitChannels(c, p.strip ? StripLength(row) : 0);
    p.dark = static_cast<int>(std::count(p.cells.begin(), p.cells.end(), 0));
    p.first = c.start;
    p.per_channel = p.strip ? c.pixels : SlotWidth(c.layout);
    p.last = c.start + kChannelCount * p.per_channel * copies - 1;
    if (p.strip && AutoPixels(c)) {
        const int shared = AutoLeds(c, StripLength(row));
        p.per_channel = shared / (kChannelCount * copies);
        p.last = c.start + shared - 1;
    }
    return p;
}

}  // namespace orbilux
