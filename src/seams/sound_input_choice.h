// SPDX-License-Identifier: GPL-3.0-or-later
// The seam through which the user picks the sound input: the sources the sound server offers, the
// chosen one, and whether sound is coming in. The tray menu and its tooltip are built from it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orbilux {

// A source of the sound server (microphone, line input, the monitor of an output).
struct SoundSource {
    std::string name;         // what "AudioSource" of setting.dat holds, for example "null.monitor"
    std::string description;  // UTF-8, as the server gives it: "Monitor of Built-in Audio"
    bool operator==(const SoundSource&) const = default;
};

// How the chosen input stands; one state at a time.
enum class SoundInputState {
    NoServer,  // no sound server answers (or the input is not started)
    NoSource,  // the chosen source is not there (unplugged, or not yet appeared)
    Silent,    // recording, but nothing above the noise floor in the last half second
    Sound,     // recording and sound is coming in
};

// Threads: every method may be called from any thread; implementations lock themselves. The
// change listener is called on the backend's own thread, with no lock of the caller held.
class SoundInputChoice {
  public:
    virtual ~SoundInputChoice() = default;
    // The sources in the server's order; empty without a server.
    virtual std::vector<SoundSource> Sources() const = 0;
    // The chosen source's name; empty for the server's default.
    virtual std::string Chosen() const = 0;
    // Switches capture to `name` (empty: the default) at once. Does not touch any file.
    virtual void Choose(const std::string& name) = 0;
    // False when the input cannot be switched (a replayed file): the menu shows it disabled.
    virtual bool CanChoose() const = 0;
    virtual SoundInputState State() const = 0;
    // The description of what is being recorded (empty when unknown, for example the default
    // source before the server has named it).
    virtual std::string CurrentDescription() const = 0;
    // Called after the source list or the chosen source changed. Set before the input starts.
    virtual void SetChangeListener(std::function<void()> listener) = 0;
};

}  // namespace orbilux
