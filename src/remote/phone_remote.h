// SPDX-License-Identifier: GPL-3.0-or-later
// The phone remote as the user meets it: the server run as setting.dat says, the pairing token
// kept in its own file, and the "Remote on phone" window (the switch, this computer or the
// network, the QR code of the link, the link as text, "Forget phones", the plain-HTTP warning).
//
// Threads: the user-interface thread only (the server hands the engine's threads off itself).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "log/log.h"
#include "model/remote_setting.h"
#include "remote/remote_server.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace orbilux::remote {

class PhoneRemote final : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<RemoteSetting()> load;                     // setting.dat's, as saved
        std::function<void(const RemoteSetting&)> save;          // writes setting.dat
        std::function<std::string(std::string_view key)> texts;  // UTF-8 by language key
    };
    // `token_path`: the token's file in the working folder.
    PhoneRemote(CommandPoster& commands, StateSnapshots& snapshots, Hooks hooks,
                std::string token_path, Log& log, QObject* parent = nullptr);
    ~PhoneRemote() override;

    // At start-up: the server runs when setting.dat says Remote = 1.
    void StartAsSaved();
    // The window's change: saved, and the server started, moved or stopped.
    void Apply(const RemoteSetting& setting);
    // A new token: every paired phone must scan the code again.
    void ForgetPhones();
    void OpenWindow(QWidget* parent);

    RemoteSetting Setting() const { return setting_; }
    bool Running() const { return server_.Lifecycle() == RemoteServer::State::kListening; }
    // The link the QR code carries (with the token); empty while off.
    std::string Link() const;
    // What went wrong, as the window says it: why it did not start, or why the phones were not
    // forgotten; UTF-8, empty when all is well.
    std::string Problem() const { return problem_; }
    RemoteServer& Server() { return server_; }

  signals:
    void Changed();

  private:
    void Run();
    std::string TokenFileProblemForLog(const std::string& why) const;
    QString TokenFileProblem(const std::string& why) const;  // in the program's language

    Hooks hooks_;
    std::string token_path_;
    Log& log_;
    RemoteSetting setting_;
    RemoteServer server_;
    std::string problem_;
    QPointer<QWidget> window_;
};

// The window; it follows the remote's Changed.
class RemoteWindow final : public QWidget {
    Q_OBJECT
  public:
    RemoteWindow(PhoneRemote& remote, std::function<std::string(std::string_view)> texts,
                 QWidget* parent);

  private:
    void Show();
    void FromControls();

    PhoneRemote& remote_;
    QCheckBox* on_ = nullptr;
    QRadioButton* local_ = nullptr;
    QRadioButton* lan_ = nullptr;
    QLabel* code_ = nullptr;
    QLabel* link_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* problem_ = nullptr;
};

// The link as a QR code: black modules on white, `module` pixels each, with a quiet zone.
QImage QrImage(const std::string& text, int module);

}  // namespace orbilux::remote
