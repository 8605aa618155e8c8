// Orbilux's entry: one copy per user, the Linux backends, the engine and the Qt layer.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/engine.h"
#include "app/sound_choice.h"
#include "app/sound_setup.h"
#include "model/control_ids.h"
#include "platform/linux/hidapi_bus.h"
#include "platform/linux/ppdev_ports.h"
#include "platform/linux/program_folder.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/x11_key_state.h"
#include "platform/linux/x11_lock_keys.h"
#include "platform/linux/xdg_autostart.h"
#include "qt/qt_ui.h"

namespace {

using namespace orbilux;

// The engine is made before the Qt layer that serves its window and dialog seams (the Qt layer
// needs the engine's board), so these stand in until the target exists. UI thread only.
class WindowsProxy final : public WindowHost {
  public:
    WindowHost* target = nullptr;
    void ShowMain() override { target->ShowMain(); }
    void HideMain() override { target->HideMain(); }
    bool MainVisible() const override { return target->MainVisible(); }
    void SetMainClientWidth(int width) override { target->SetMainClientWidth(width); }
    int MainClientWidth() const override { return target->MainClientWidth(); }
    Point MainPosition() const override { return target->MainPosition(); }
    void PlaceMain(Point p) override { target->PlaceMain(p); }
    void OpenInfoWindow(int id, const std::string& title, const std::string& file) override {
        target->OpenInfoWindow(id, title, file);
    }
    void CloseInfoWindow(int id) override { target->CloseInfoWindow(id); }
    void PopupMenu() override { target->PopupMenu(); }
    void RebuildMenu() override { target->RebuildMenu(); }
};

class DialogsProxy final : public Dialogs {
  public:
    Dialogs* target = nullptr;
    std::optional<unsigned> PickColor(unsigned start) override { return target->PickColor(start); }
    std::optional<std::string> OpenFile(const std::string& title,
                                        const std::string& filter) override {
        return target->OpenFile(title, filter);
    }
    void ShowError(const std::string& title, const std::string& text) override {
        target->ShowError(title, text);
    }
    void ShowWarning(const std::string& title, const std::string& text) override {
        target->ShowWarning(title, text);
    }
};

// The recording starts at its place in the start-up order, once the source name is known; until
// then, and without a server, nothing can be read. Set on the UI thread before the worker starts.
class RecordingProxy final : public AudioInput {
  public:
    std::atomic<AudioInput*> target{nullptr};
    bool LatestSamples(int16_t* dst, size_t count) override {
        AudioInput* t = target.load();
        return t != nullptr && t->LatestSamples(dst, count);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // --help, --version, --list-sources and a wrong command line end here: no display, no lock.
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
        std::cerr << "orbilux: " << sound_error << '\n';
        return kUsageExitCode;
    }

    SingleInstance instance;
    if (!instance.Acquire("Orbilux")) {
        return 0;  // another copy runs: end at once, silently
    }

    // Logging out or `kill` takes the menu's exit path: read the signals from a descriptor in the
    // event loop instead of in a handler. Blocked before any thread starts, so all inherit it.
    sigset_t exit_signals;
    sigemptyset(&exit_signals);
    sigaddset(&exit_signals, SIGTERM);
    sigaddset(&exit_signals, SIGINT);
    sigaddset(&exit_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &exit_signals, nullptr);
    const int signal_fd = signalfd(-1, &exit_signals, SFD_CLOEXEC | SFD_NONBLOCK);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    HidapiBus hid;
    PpdevPorts ports;
    X11LockKeys lock_keys;
    X11KeyState keys;
    XdgAutostart autostart;
    DefaultRandom random;
    RecordingProxy audio;
    WindowsProxy windows;
    DialogsProxy dialogs;
    std::unique_ptr<QtUi> ui;
    std::unique_ptr<Engine> engine;

    Seams seams{
        audio, hid, ports, lock_keys, keys, windows, dialogs, autostart, random,
        [](std::function<void()> fn) {
            QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
        },
        [&] {
            sound->Start(engine->WithLock([](Engine& e) { return e.Values().audio_source; }));
            audio.target = &sound->Audio();
        },
        [&] { ui->StartUsbPollTimer(); },
        // exit(), not quit(): quit() first asks the windows to close, and the main
        // window leaves that decision to the program.
        [] { QCoreApplication::exit(0); }};
    engine = std::make_unique<Engine>(seams, ProgramFolder());
    ui = std::make_unique<QtUi>(engine->Board(), engine->Canvas(), *engine,
                                [&] { return engine->CurrentMenuTexts(); });
    windows.target = ui.get();
    dialogs.target = ui.get();
    ui->SetSoundInput(&sound->Choice(), [&](const std::string& name) {
        ChooseSoundSource(*engine, sound->Choice(), name);
    });
    ui->ShowTrayIcon();

    std::unique_ptr<QSocketNotifier> signal_notifier;
    if (signal_fd >= 0) {
        signal_notifier = std::make_unique<QSocketNotifier>(signal_fd, QSocketNotifier::Read);
        QObject::connect(signal_notifier.get(), &QSocketNotifier::activated, [&] {
            signalfd_siginfo info;
            while (read(signal_fd, &info, sizeof info) == sizeof info) {
            }
            if (!engine->LoopEnded()) {
                engine->OnMenuItem(ids::kMenuExit);
            }
        });
    }

    engine->StartUp();
    // Without a notification area the window could not be reached: show it.
    if (!ui->TrayAvailable()) {
        ui->ShowMain();
    }
    if (!engine->LoopEnded()) {
        QApplication::exec();
    }

    // The worker goes first: it uses the recording, the devices and the board.
    engine->StopWorker();
    audio.target = nullptr;
    sound->Stop();
    signal_notifier.reset();
    ui.reset();  // it listens to the engine's board
    engine.reset();
    if (signal_fd >= 0) {
        close(signal_fd);
    }
    return 0;
}
