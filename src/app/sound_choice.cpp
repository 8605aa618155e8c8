#include "app/sound_choice.h"

#include "settings/pref_file.h"
#include "settings/settings_store.h"

namespace orbilux {

void ChooseSoundSource(Engine& engine, FileSystem& files, SoundInputChoice& input,
                       const std::string& name) {
    engine.WithLock([&](EngineState& s) {
        s.values.audio_source = name;
        PrefFile file{files};
        SaveAudioSource(file, name);
    });
    input.Choose(name);
}

}  // namespace orbilux
