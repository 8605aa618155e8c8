// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line decides before the program proper starts: the informational actions and
// the sound input of this run.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "log/log.h"
#include "platform/linux/sound/file_replay_input.h"
#include "platform/linux/sound/pulse_audio_input.h"

namespace orbilux {

// How long --list-sources waits for the sound server, in milliseconds.
inline constexpr int kListSourcesTimeoutMs = 3000;

// --help, --version, --list-sources and --find-lights (to `out`), and a wrong command line (usage
// to `err`): the exit code. Nothing for a command line that runs the program. Touches no file.
std::optional<int> RunCommandLineAction(const CommandLine& line, const std::string& program,
                                        std::ostream& out, std::ostream& err);

// The sound input of one run: a replayed file (--input), or capture from the sound server.
// Threads: made, started and stopped on the user-interface thread; the inputs lock themselves.
class SoundInputSetup final : public AudioInput {
  public:
    // nullptr, with `error` for the user, when the file to replay cannot be read.
    static std::unique_ptr<SoundInputSetup> Make(const CommandLine& line, Log& log,
                                                 std::string& error);

    AudioInput& Audio();
    SoundInputChoice& Choice();
    // Starts the capture from --source when given, else from `saved` (AudioSource of
    // setting.dat). A replay runs already.
    void Start(const std::string& saved) override;
    void Stop();
    // AudioInput: the replay's or the capture's.
    [[nodiscard]] bool LatestSamples(int16_t* dst, size_t count) override {
        return Audio().LatestSamples(dst, count);
    }
    void SetArrivalListener(std::function<void()> listener) override {
        Audio().SetArrivalListener(std::move(listener));
    }
    std::optional<uint64_t> NewestSoundMs() const override {
        return capture_ ? capture_->NewestSoundMs() : std::nullopt;
    }
    // A file is replayed: no sound server's sink is listened to.
    bool Replaying() const { return replay_ != nullptr; }

  private:
    std::optional<std::string> source_override_;
    std::unique_ptr<FileReplayInput> replay_;
    std::unique_ptr<PulseAudioInput> capture_;
};

}  // namespace orbilux
