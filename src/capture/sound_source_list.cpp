// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/sound_source_list.h"

#include <algorithm>
#include <utility>

namespace orbilux {

bool FollowsDefault(const std::string& name) {
    return name.empty() || (name.size() > 2 && name.front() == '@' && name.back() == '@');
}

void SoundSourceList::Upsert(uint32_t index, SoundSource source) {
    auto it = std::find_if(sources_.begin(), sources_.end(),
                           [&](const Listed& l) { return l.index == index; });
    if (it != sources_.end()) {
        it->source = std::move(source);
    } else {
        sources_.push_back(Listed{index, std::move(source)});
    }
}

std::optional<SoundSource> SoundSourceList::Remove(uint32_t index) {
    auto it = std::find_if(sources_.begin(), sources_.end(),
                           [&](const Listed& l) { return l.index == index; });
    if (it == sources_.end()) {
        return std::nullopt;
    }
    SoundSource removed = std::move(it->source);
    sources_.erase(it);
    return removed;
}

bool SoundSourceList::Has(const std::string& name) const {
    return std::any_of(sources_.begin(), sources_.end(),
                       [&](const Listed& l) { return l.source.name == name; });
}

std::string SoundSourceList::DescriptionOf(const std::string& name) const {
    for (const Listed& l : sources_) {
        if (l.source.name == name) {
            return l.source.description;
        }
    }
    return name;
}

std::vector<SoundSource> SoundSourceList::All() const {
    std::vector<SoundSource> out;
    out.reserve(sources_.size());
    for (const Listed& l : sources_) {
        out.push_back(l.source);
    }
    return out;
}

}  // namespace orbilux
