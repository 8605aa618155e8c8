// SPDX-License-Identifier: GPL-3.0-or-later
// The phone remote's server: the page and its files over HTTP, then a WebSocket per page that
// carries the state out (the snapshot, at most 20 times a second) and the page's requests in (as
// commands with their results). Every request needs the pairing token (the link's "?t=" once,
// then an HttpOnly, SameSite=Strict cookie); the bounds are in remote_limits.h.
//
// Threads: everything on the thread that made it (the user-interface thread), but the snapshot
// listener and the command replies, which come on the engine's threads and only queue a call
// back here through `bridge_` (its mutex guards its pointer to the server, cleared at the end).
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/state_snapshot.h"
#include "model/command.h"
#include "remote/request_head.h"
#include "remote/token_throttle.h"

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace orbilux::remote {

class RemoteServer : public QObject {
    Q_OBJECT

  public:
    enum class State { kOff, kListening, kStopping };

    // `texts` gives a language key's text in UTF-8 (the page's texts).
    RemoteServer(CommandPoster& commands, StateSnapshots& snapshots,
                 std::function<std::string(std::string_view key)> texts, std::string token,
                 QObject* parent = nullptr);
    ~RemoteServer() override;

    // Listens on 127.0.0.1 (`lan` false) or every address of the machine; false with the
    // reason when the port cannot be had. Stops first when listening.
    [[nodiscard]] bool Start(bool lan, quint16 port, std::string* error);
    void Stop();
    State Lifecycle() const { return state_; }
    quint16 Port() const;

    // A new token: every page closed, every cookie out of date.
    void ForgetPhones(std::string new_token);
    // The pairing link for `host` (an address of this machine): http://host:port/?t=token.
    std::string PairingLink(const std::string& host) const;
    int PageCount() const { return static_cast<int>(pages_.size()); }

    // What the state message for a page holds; public for the tests.
    static std::string StateMessage(const StateSnapshot& state, uint32_t parts);

  private:
    struct Pending {
        std::unique_ptr<RequestHeadReader> reader;
        std::chrono::steady_clock::time_point since;
    };
    struct Page {
        std::chrono::steady_clock::time_point window_start;
        int messages_in_window = 0;
    };
    struct Bridge;

    void OnConnection();
    void OnRequestBytes(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const RequestHead& head);
    void Upgrade(QTcpSocket* socket);
    void OnPage();
    void OnPageMessage(QWebSocket* page, const QString& message);
    void ClosePage(QWebSocket* page, int code);
    void DropStale();
    void StateChanged();
    void SendState();
    void Listen(bool on);
    bool HostIsMine(const std::string& host, const QHostAddress& local) const;

    CommandPoster& commands_;
    StateSnapshots& snapshots_;
    std::function<std::string(std::string_view)> texts_;
    std::string token_;
    State state_ = State::kOff;

    QTcpServer* tcp_ = nullptr;
    QWebSocketServer* sockets_ = nullptr;
    QTimer stale_timer_;
    QTimer state_timer_;
    std::map<QTcpSocket*, Pending> pending_;
    std::map<QWebSocket*, Page> pages_;
    TokenThrottle throttle_;

    std::shared_ptr<Bridge> bridge_;
    int listener_ = 0;  // the snapshot listener while pages are open; 0 none
    StateSnapshot sent_;
    std::chrono::steady_clock::time_point last_sent_;
};

}  // namespace orbilux::remote
