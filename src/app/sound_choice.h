// The user's choice of sound source from the tray menu.
#pragma once

#include <string>

#include "app/engine.h"
#include "seams/file_system.h"
#include "seams/sound_input_choice.h"

namespace orbilux {

// Writes AudioSource of setting.dat at once (an empty name, the default source, removes the key),
// keeps the name in the engine's values, and switches the capture to it. User-interface thread;
// takes the engine mutex for the file write, so neither thread has setting.dat open meanwhile.
void ChooseSoundSource(Engine& engine, FileSystem& files, SoundInputChoice& input,
                       const std::string& name);

}  // namespace orbilux
