// SPDX-License-Identifier: GPL-3.0-or-later
// The sound server's sources as the capture knows them, in the server's order and keyed by the
// server's index, so that a changed description replaces its entry and a removal finds it.
//
// Threads: none of its own; the owner guards it with one mutex (PulseAudioInput::mutex_).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "seams/sound_input_choice.h"

namespace orbilux {

// An empty name or one such as "@DEFAULT_MONITOR@" follows the server's default; any other
// names one concrete source.
bool FollowsDefault(const std::string& name);

class SoundSourceList {
  public:
    // A new index is added at the end; a known one is replaced in place.
    void Upsert(uint32_t index, SoundSource source);
    // The removed source; nothing for an index not listed.
    std::optional<SoundSource> Remove(uint32_t index);
    void Clear() { sources_.clear(); }

    bool Has(const std::string& name) const;
    // The description of `name`; `name` itself when it is not listed.
    std::string DescriptionOf(const std::string& name) const;
    std::vector<SoundSource> All() const;

  private:
    struct Listed {
        uint32_t index = 0;
        SoundSource source;
    };
    std::vector<Listed> sources_;
};

}  // namespace orbilux
