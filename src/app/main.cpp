// SPDX-License-Identifier: GPL-3.0-or-later
// Orbilux's entry: one copy per user, the Linux backends, the engine and the Qt layer.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/engine.h"
#include "app/lights_in_step.h"
#include "app/network_setup.h"
#include "app/sound_setup.h"
#include "app/timing_check.h"
#include "hotkeys/hot_key_path.h"
#include "log/log.h"
#include "log/terminal_text.h"
#include "model/control_ids.h"
#include "outputs/beat_lamp_sink.h"
#include "outputs/hold_back.h"
#include "outputs/indicator_sink.h"
#include "outputs/lpt_sink.h"
#include "outputs/usb_sink.h"
#include "platform/linux/desktop/show_channel.h"
#include "platform/linux/desktop/single_instance.h"
#include "platform/linux/desktop/wayland_session.h"
#include "platform/linux/desktop/xdg_autostart.h"
#include "platform/linux/devices/hidapi_bus.h"
#include "platform/linux/devices/ppdev_ports.h"
#include "platform/linux/files/data_folder.h"
#include "platform/linux/files/linux_file_system.h"
#include "platform/linux/keys/portal_hot_keys.h"
#include "platform/linux/keys/x11_key_state.h"
#include "platform/linux/lamps/led_class_lamps.h"
#include "platform/linux/lamps/x11_lock_keys.h"
#include "platform/linux/network/avahi_browser.h"
#include "platform/linux/network/ola_daemon.h"
#include "platform/linux/network/posix_network.h"
#include "platform/linux/sound/pulse_click_sound.h"
#include "platform/linux/sound/pulse_speaker_latency.h"
#include "qt/qt_ui.h"
#include "remote/pairing_token.h"
#include "remote/phone_remote.h"
#include "seams/random_source.h"
#include "text/cp1251.h"

using namespace orbilux;

namespace {

// What the toolkit made of the display, once it is made: what is so, not what was meant.
void LogDisplay(Log& log) {
    const QString platform = QGuiApplication::platformName();
    const char* asked = std::getenv("QT_QPA_PLATFORM");
    const bool wayland_asked = asked != nullptr && std::string_view(asked).starts_with("wayland");
    if (platform == QLatin1String("wayland")) {
        log.Info("display: a native Wayland client");
    } else if (wayland_asked) {
        log.Warn(
            "Wayland session: the toolkit has no Wayland plugin (Debian's qt6-wayland); the "
            "window goes through XWayland");
    } else {
        log.Info("display: " + platform.toStdString());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --help, --version, --list-sources, --find-lights and a wrong command line end here: no
    // display, no lock.
    const CommandLine command_line =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<int> code =
            RunCommandLineAction(command_line, argv[0], std::cout, std::cerr)) {
        return *code;
    }
    Log log(LogLevelFromText(std::getenv("ORBILUX_LOG")));
    std::string sound_error;
    const std::unique_ptr<SoundInputSetup> sound =
        SoundInputSetup::Make(command_line, log, sound_error);
    if (!sound) {
        std::cerr << "orbilux: " << TerminalSafe(sound_error) << '\n';
        return kUsageExitCode;
    }

    LinuxFileSystem files(log);
    SingleInstance instance(files);
    const std::string lock_folder = instance.LockFolder();
    const std::string show_path =
        lock_folder.empty() ? std::string() : lock_folder + "/Orbilux.show";
    if (!instance.Acquire("Orbilux")) {
        // Another copy runs: it shows its window, and this one ends.
        (void)AskToShow(show_path, LaunchToken());
        return 0;
    }
    ShowChannel show_channel(show_path);
    const StartFolders folders = EnterDataFolder(files, log);  // before any file is read
    // A copy with another runtime folder, or another user's, on the same files: the same end.
    if (!instance.AcquireFolder(".")) {
        return 0;
    }
    std::string display_error;
    if (!PrepareDisplay(log, display_error)) {
        std::cerr << "orbilux: " << TerminalSafe(display_error) << '\n';
        return 1;
    }
    // No other copy can be writing in the working folder now.
    files.RemoveStaleTemporaries(".");

    // Logging out or `kill` takes the menu's exit path: read the signals from a descriptor in the
    // event loop instead of in a handler. Blocked before any thread starts, so all inherit it.
    sigset_t exit_signals;
    sigemptyset(&exit_signals);
    sigaddset(&exit_signals, SIGTERM);
    sigaddset(&exit_signals, SIGINT);
    sigaddset(&exit_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &exit_signals, nullptr);
    const int signal_fd = signalfd(-1, &exit_signals, SFD_CLOEXEC | SFD_NONBLOCK);

    // The desktop file's name: a Wayland compositor's app id, which finds the icon and the entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("orbilux"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    LogDisplay(log);

    // The state of every control and the indicator pictures, shared by the engine and the
    // toolkit's layer.
    ControlBoard board;
    IndicatorCanvas canvas;

    HidapiBus hid(log);
    PpdevPorts ports;
    XdgAutostart autostart(files, folders.autostart);
    DefaultRandom random;
    // On Wayland, X sees only the keys typed into X windows: the desktop portal's global
    // shortcuts reach the program whatever has the focus, where the desktop offers them.
    const bool wayland =
        IsWaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
    X11KeyState x11_keys;
    const std::unique_ptr<PortalHotKeys> portal_keys =
        wayland ? PortalHotKeys::Connect(log, x11_keys.Available() ? &x11_keys : nullptr) : nullptr;
    KeyState& keys = portal_keys ? static_cast<KeyState&>(*portal_keys) : x11_keys;
    if (!portal_keys) {  // the portal's path is logged when the portal answers
        const HotKeyPathNote hot_key_note =
            NoteFor(ChooseHotKeyPath(wayland, false, x11_keys.Available()));
        log.Write(hot_key_note.level, hot_key_note.text);
    }

    // The one output clock: it decides when every sink below is written, and outlives them all
    // (the network outputs run on it); stopped before the final all-off, and before the sinks
    // go even on a way out that skips it.
    OutputClock output_clock;
    // Every light, in the order the cycle shows them. In a Wayland session the keyboard lamps are
    // the kernel's LEDs: a lock toggled through XWayland changes only XWayland's own state.
    std::unique_ptr<X11LockKeys> lock_keys;
    std::unique_ptr<LedClassLamps> led_lamps;
    std::unique_ptr<BeatLamps> keyboard;
    std::string keyboard_unavailable;
    if (wayland) {
        const char* led_class = std::getenv("ORBILUX_LED_CLASS");
        const std::string runtime = instance.LockFolder();
        led_lamps = std::make_unique<LedClassLamps>(
            files, led_class != nullptr && led_class[0] != '\0' ? led_class : kLedClassFolder,
            runtime.empty() ? std::string() : runtime + "/orbilux-lamps.saved");
        // Before anything reads the lamps: a run that ended without its restore left them dark.
        if (led_lamps->PutBackLeftState()) {
            log.Info("keyboard lamps: put back as an earlier run had found them");
        }
        keyboard = std::make_unique<BeatLamps>(*led_lamps);
    } else {
        lock_keys = std::make_unique<X11LockKeys>();
        keyboard = std::make_unique<BeatLamps>(*lock_keys);
        if (!lock_keys->Available()) {
            keyboard_unavailable = "no X display: lamps left alone";
        }
    }
    BeatLampSink keyboard_sink(*keyboard, board, keyboard_unavailable);
    UsbSink usb(hid, board, log);
    LptSink lpt(ports, board,
                ports.Available() ? ""
                                  : WithErrno(std::string("no parallel port at ") + kParportDevice,
                                              ports.OpenError()));
    // The window's indicators are lights too: held back with the others.
    IndicatorSink indicator_sink(canvas);
    // network.dat's outputs (sACN, Art-Net, DDP, OLA), one more sink.
    char host_name[256] = {};
    if (gethostname(host_name, sizeof host_name - 1) != 0) {
        host_name[0] = 0;
    }
    NetworkSetup network_lights(std::make_shared<PosixNetwork>(), std::make_shared<OlaDaemon>(),
                                files, log, host_name, std::make_shared<AvahiBrowser>(),
                                &output_clock);
    struct StopFirst {
        OutputClock& clock;
        ~StopFirst() { clock.Stop(); }
    } stop_clock_first{output_clock};
    // How far the lights are held back behind the sound, for the speakers' own latency.
    HoldBack hold_back(log);
    Outputs outputs{
        .usb = usb,
        .keyboard = *keyboard,
        .sinks = {&output_clock.Add(keyboard_sink), &output_clock.Add(usb), &output_clock.Add(lpt),
                  &output_clock.Add(network_lights.Sink(), Feed::OwnTiming)},
        .network_lights = &network_lights,
        .clock = &output_clock,
        .hold_back = &hold_back,
        .indicators = &output_clock.Add(indicator_sink)};

    // Made after every part it shows (the network lights, the sound input), so that its windows,
    // closed with it, still find them; only the engine, which drives it, comes later.
    QtUi ui(board, canvas, files);
    if (const std::string note = ui.TrayWatcherNote(); !note.empty()) {
        log.Warn(note);
    }

    Engine engine(Seams{.audio = *sound,
                        .keys = keys,
                        .windows = ui,
                        .dialogs = ui,
                        .autostart = autostart,
                        .random = random,
                        .files = files,
                        .log = log,
                        .run_on_ui =
                            [](std::function<void()> fn) {
                                QMetaObject::invokeMethod(qApp, std::move(fn),
                                                          Qt::QueuedConnection);
                            },
                        .start_poll_timer = [&] { ui.StartUsbPollTimer(); },
                        // exit(), not quit(): quit() first asks the windows to close, and the main
                        // window leaves that decision to the program.
                        .quit = [] { QCoreApplication::exit(0); },
                        .sound_choice = &sound->Choice()},
                  std::move(outputs), board, canvas, folders.lists);
    ui.Connect(engine, [&] { return engine.CurrentMenuTexts(); });
    const auto language_text = [&](std::string_view key) { return engine.LanguageText(key); };
    ui.SetNetworkLights(&network_lights, language_text);
    // The speakers' latency follows the sink behind the source listened to; a replayed file
    // has none.
    PulseSpeakerLatency speakers(log);
    speakers.SetChangeListener([&] { hold_back.SetReport(speakers.Latest()); });
    ui.SetSoundInput(&sound->Choice(), [&](const std::string& name) {
        engine.Post(commands::ChooseSoundSource{name});
        if (!sound->Replaying()) {
            speakers.Follow(name);
        }
    });
    PulseClickSound clicks(log);
    TimingCheck timing_check(clicks, hold_back, SteadyMilliseconds, [](std::function<void()> fn) {
        QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
    });
    LightsInStep lights_in_step(engine, hold_back, timing_check,
                                [&] { return sound->Choice().Chosen(); });
    ui.SetLightsInStep(&lights_in_step, language_text,
                       [&] { return HoldBackTooltipLine(hold_back.Decision(), language_text); });
    ui.ShowTrayIcon();

    std::unique_ptr<QSocketNotifier> signal_notifier;
    if (signal_fd >= 0) {
        signal_notifier = std::make_unique<QSocketNotifier>(signal_fd, QSocketNotifier::Read);
        QObject::connect(signal_notifier.get(), &QSocketNotifier::activated, [&] {
            signalfd_siginfo info;
            while (read(signal_fd, &info, sizeof info) == sizeof info) {
            }
            if (!engine.LoopEnded()) {
                if (ui.NetworkEditsUnsaved()) {
                    log.Warn("network lights: changes not saved in the dialog, discarded at exit");
                }
                // During start-up the exit waits for it, and the start-up may wait on a box.
                ui.CloseBoxesForExit();
                engine.OnMenuItem(ids::kMenuExit);
            }
        });
    }

    // A second start's request: the window shown and raised, with the token its launcher gave
    // (the toolkit hands it to the compositor or window manager with the activation).
    std::unique_ptr<QSocketNotifier> show_notifier;
    if (show_channel.Descriptor() >= 0) {
        show_notifier =
            std::make_unique<QSocketNotifier>(show_channel.Descriptor(), QSocketNotifier::Read);
        QObject::connect(show_notifier.get(), &QSocketNotifier::activated, [&] {
            if (const std::optional<std::string> token = show_channel.Read()) {
                if (!token->empty()) {
                    // Where the toolkit looks for it at the next activation; qputenv takes the
                    // toolkit's environment lock, as its own reads do.
                    qputenv(QGuiApplication::platformName() == QLatin1String("wayland")
                                ? "XDG_ACTIVATION_TOKEN"
                                : "DESKTOP_STARTUP_ID",
                            QByteArray::fromStdString(*token));
                }
                if (!engine.LoopEnded()) {
                    engine.OnMenuItem(ids::kMenuShow);
                }
            }
        });
    }

    engine.StartUp();
    hold_back.SetSetting(engine.SavedLightDelay());
    if (!sound->Replaying()) {
        speakers.Follow(sound->Choice().Chosen());
    }
    if (portal_keys) {
        // Named in the language the settings chose.
        portal_keys->Bind({{{"next-preset", language_text("ac99"), "SHIFT+ALT+F6"},
                            {"next-mode", language_text("ac100"), "SHIFT+ALT+F7"},
                            {"next-effect", language_text("ac101"), "SHIFT+ALT+F8"}}});
    }
    // After start-up: setting.dat read, its texts in the language it chose.
    remote::PhoneRemote phone_remote(
        engine, engine.Snapshots(),
        {.load = [&] { return engine.SavedRemote(); },
         .save = [&](const RemoteSetting& setting) { engine.SaveRemoteSetting(setting); },
         .texts = [&](std::string_view key) { return Cp1251ToUtf8(engine.LanguageText(key)); }},
        remote::kTokenFileName, log);
    ui.SetRemote([&] { phone_remote.OpenWindow(nullptr); }, language_text("ac198"));
    phone_remote.StartAsSaved();
    // The note is read after start-up, in the language the settings chose.
    ui.ShowAtStart(folders.first_start ? language_text("ac95") : std::string());
    if (!engine.LoopEnded()) {
        QApplication::exec();
    }

    // No click after the loop: the check's dialog is gone.
    timing_check.Stop();
    // The worker goes first: it uses the recording, the devices and the board.
    engine.StopWorker();
    sound->Stop();
    signal_notifier.reset();
    if (signal_fd >= 0) {
        close(signal_fd);
    }
    return 0;
}
