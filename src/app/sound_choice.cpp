#include "app/sound_choice.h"

#include "settings/pref_file.h"
#include "settings/settings_store.h"

namespace orbilux {

void ChooseSoundSource(Engine& engine, SoundInputChoice& input, const std::string& name) {
    engine.WithLock([&](Engine& e) {
        e.Values().audio_source = name;
        PrefFile file;
        SaveAudioSource(file, name);
    });
    input.Choose(name);
}

}  // namespace orbilux
