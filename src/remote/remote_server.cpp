// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/remote_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <array>
#include <atomic>
#include <mutex>
#include <sstream>

#include "model/modes.h"
#include "remote/page_message.h"
#include "remote/pairing_token.h"
#include "remote/remote_limits.h"

// The page's files live in this static library; their resource is registered by hand.
static void InitPageResource() {
    // The macro declares a function at global scope, so it must be used outside the namespace;
    // that is why this helper stands above it.
    Q_INIT_RESOURCE(remote);
}

namespace orbilux::remote {

namespace {

constexpr const char* kCookieName = "orbilux_remote";
constexpr const char* kSocketPath = "/socket";

struct PageFile {
    const char* path;
    const char* resource;
    const char* type;
};
// Answer compares the request's path with these entries exactly and opens only the resource named
// beside it; a path from the network is never made into a file name.
constexpr std::array<PageFile, 3> kPageFiles{{
    {"/", ":/remote/index.html", "text/html; charset=utf-8"},
    {"/remote.js", ":/remote/remote.js", "text/javascript; charset=utf-8"},
    {"/remote.css", ":/remote/remote.css", "text/css; charset=utf-8"},
}};

// The page's own files and its own WebSocket only; no frame may hold it.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src "
    "'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The page's texts: language keys, sent to each page when it connects.
constexpr std::array<std::pair<const char*, const char*>, 12> kPageTexts{{
    {"title", "ac186"},
    {"preset", "ac187"},
    {"mode", "ac188"},
    {"effect", "ac189"},
    {"next_preset", "ac190"},
    {"next_mode", "ac191"},
    {"next_effect", "ac192"},
    {"source", "ac193"},
    {"default_source", "ac194"},
    {"level", "ac195"},
    {"lost", "ac196"},
    {"lamps", "ac197"},
}};

std::string Response(int status, const char* reason, const std::vector<std::string>& headers,
                     const QByteArray& body) {
    std::ostringstream out;
    // Answer and OnRequestBytes build their replies here, directly or through Plain, so the policy
    // and no-store headers are on errors and redirects too. One reply ends the connection, which
    // is why it says close.
    out << "HTTP/1.1 " << status << ' ' << reason << "\r\n"
        << "Content-Security-Policy: " << kPolicy << "\r\n"
        << "X-Content-Type-Options: nosniff\r\n"
        << "Referrer-Policy: no-referrer\r\n"
        << "Cache-Control: no-store\r\n"
        << "Connection: close\r\n"
        << "Content-Length: " << body.size() << "\r\n";
    for (const std::string& header : headers) {
        out << header << "\r\n";
    }
    out << "\r\n";
    out.write(body.constData(), body.size());
    return out.str();
}

std::string Plain(int status, const char* reason) {
    return Response(status, reason, {"Content-Type: text/plain; charset=utf-8"},
                    QByteArray(reason) + "\n");
}

QString Colour(uint32_t rgb) {
    // Red is in the lowest byte: 0x332211 becomes "#112233".
    return QString::asprintf("#%02x%02x%02x", rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255);
}

QJsonObject ListJson(const SnapshotList& list) {
    QJsonArray items;
    for (const std::string& item : list.items) {
        items.append(QString::fromStdString(item));
    }
    return QJsonObject{{"items", items}, {"selected", list.selected}};
}

}  // namespace

// Between the engine's threads and the server: cleared when the server ends.
struct RemoteServer::Bridge {
    // Callbacks handed to the engine keep a weak pointer to this struct, not to the server. They
    // hold the mutex while they use `server`, and the destructor takes it to clear the pointer, so
    // the server cannot go in the middle of a call.
    std::mutex mutex;
    RemoteServer* server = nullptr;  // guarded by mutex
    // True while a StateChanged call waits in the event loop; further changes in that time add no
    // second call.
    std::atomic<bool> state_queued{false};
};

RemoteServer::RemoteServer(CommandPoster& commands, StateSnapshots& snapshots,
                           std::function<std::string(std::string_view key)> texts,
                           std::string token, QObject* parent)
    : QObject(parent),
      commands_(commands),
      snapshots_(snapshots),
      texts_(std::move(texts)),
      token_(std::move(token)),
      bridge_(std::make_shared<Bridge>()) {
    InitPageResource();
    bridge_->server = this;
    stale_timer_.setInterval(1000);
    connect(&stale_timer_, &QTimer::timeout, this, &RemoteServer::DropStale);
    state_timer_.setSingleShot(true);
    connect(&state_timer_, &QTimer::timeout, this, &RemoteServer::SendState);
}

RemoteServer::~RemoteServer() {
    // Stop takes the snapshot listener away, but answers to posted commands can still arrive; they
    // find the null pointer and return.
    Stop();
    std::lock_guard lock(bridge_->mutex);
    bridge_->server = nullptr;
}

bool RemoteServer::Start(bool lan, quint16 port, std::string* error) {
    // Start also serves as a restart. After a failed listen the state stays kOff and tcp_ is null,
    // so Stop and Port still work and Start can be tried again.
    Stop();
    tcp_ = new QTcpServer(this);
    tcp_->setMaxPendingConnections(kMaxOpenRequests);
    // Any takes IPv6 and IPv4 on one socket, so an IPv4 phone can show up as a mapped IPv6
    // address; HostIsMine undoes that.
    const QHostAddress where = lan ? QHostAddress(QHostAddress::Any) : QHostAddress::LocalHost;
    if (!tcp_->listen(where, port)) {
        if (error != nullptr) {
            *error = tcp_->errorString().toStdString();
        }
        delete tcp_;
        tcp_ = nullptr;
        return false;
    }
    connect(tcp_, &QTcpServer::newConnection, this, &RemoteServer::OnConnection);
    // This server never listens itself: Answer checks each request that came through tcp_ first,
    // and Upgrade hands over only the sockets that passed.
    sockets_ =
        new QWebSocketServer(QStringLiteral("Orbilux"), QWebSocketServer::NonSecureMode, this);
    connect(sockets_, &QWebSocketServer::newConnection, this, &RemoteServer::OnPage);
    stale_timer_.start();
    state_ = State::kListening;
    return true;
}

void RemoteServer::Stop() {
    if (state_ == State::kOff) {
        return;
    }
    state_ = State::kStopping;
    stale_timer_.stop();
    state_timer_.stop();
    Listen(false);
    for (auto& [page, unused] : pages_) {
        // Disconnected before abort, because abort can emit `disconnected` at once and the handler
        // would erase from the map this loop walks. The sockets below need the same order.
        page->disconnect(this);
        page->abort();
        page->deleteLater();
    }
    pages_.clear();
    for (auto& [socket, unused] : pending_) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    pending_.clear();
    delete sockets_;
    sockets_ = nullptr;
    delete tcp_;
    tcp_ = nullptr;
    state_ = State::kOff;
}

quint16 RemoteServer::Port() const {
    return tcp_ != nullptr ? tcp_->serverPort() : 0;
}

void RemoteServer::ForgetPhones(std::string new_token) {
    // The new token is in place before any page closes, so a page that reconnects at once is
    // already held to it.
    token_ = std::move(new_token);
    // A copy of the keys, since ClosePage erases from pages_.
    std::vector<QWebSocket*> pages;
    for (const auto& [page, unused] : pages_) {
        pages.push_back(page);
    }
    for (QWebSocket* page : pages) {
        ClosePage(page, QWebSocketProtocol::CloseCodePolicyViolated);
    }
}

std::string RemoteServer::PairingLink(const std::string& host) const {
    return "http://" + host + ":" + std::to_string(Port()) + "/?t=" + token_;
}

void RemoteServer::OnConnection() {
    while (QTcpSocket* socket = tcp_->nextPendingConnection()) {
        // pending_ holds the sockets already taken from Qt's queue; the limit given to tcp_ covers
        // only those still waiting in it.
        if (static_cast<int>(pending_.size()) >= kMaxOpenRequests) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Kept whole, so that a WebSocket upgrade reaches Qt's handshake unread.
        socket->startTransaction();
        pending_[socket] =
            Pending{std::make_unique<RequestHeadReader>(), std::chrono::steady_clock::now()};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnRequestBytes(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (pending_.erase(socket) != 0) {
                socket->deleteLater();
            }
        });
        // Bytes that came before the connection above was made cause no new readyRead, so they are
        // read now.
        if (socket->bytesAvailable() > 0) {
            OnRequestBytes(socket);
        }
    }
}

void RemoteServer::OnRequestBytes(QTcpSocket* socket) {
    const auto it = pending_.find(socket);
    if (it == pending_.end()) {
        return;
    }
    RequestHeadReader::State state = RequestHeadReader::State::kMore;
    while (state == RequestHeadReader::State::kMore && socket->bytesAvailable() > 0) {
        const QByteArray bytes = socket->read(static_cast<qint64>(kMaxRequestHeadBytes) + 1);
        state = it->second.reader->Feed(std::string_view(bytes.constData(), bytes.size()));
    }
    if (state == RequestHeadReader::State::kMore) {
        return;
    }
    // The reader is moved out before its entry is erased, as its head is still needed. From the
    // erase and disconnect on, neither DropStale nor the handlers set in OnConnection touch this
    // socket, and whoever answers must see to its deletion.
    const std::unique_ptr<RequestHeadReader> reader = std::move(it->second.reader);
    pending_.erase(it);
    socket->disconnect(this);
    if (state == RequestHeadReader::State::kDone) {
        Answer(socket, reader->Head());
        return;
    }
    socket->commitTransaction();
    socket->write(state == RequestHeadReader::State::kTooLarge
                      ? Plain(431, "Request Header Fields Too Large").c_str()
                      : Plain(400, "Bad Request").c_str());
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

bool RemoteServer::HostIsMine(const std::string& host, const QHostAddress& local) const {
    const std::string port = ":" + std::to_string(Port());
    QHostAddress mine = local;
    bool is_v4 = false;
    const quint32 v4 = mine.toIPv4Address(&is_v4);
    // An IPv4 connection on a dual socket reports the mapped form, with ::ffff: in front, while
    // the browser sends the plain one as its host. The plain form is compared, always with the
    // port; the name localhost counts only on a loopback connection.
    if (is_v4) {
        mine = QHostAddress(v4);
    }
    const std::string address = mine.protocol() == QAbstractSocket::IPv6Protocol
                                    ? "[" + mine.toString().toStdString() + "]"
                                    : mine.toString().toStdString();
    return host == address + port || (mine.isLoopback() && host == "localhost" + port);
}

void RemoteServer::Answer(QTcpSocket* socket, const RequestHead& head) {
    const auto reply = [&](const std::string& response) {
        socket->commitTransaction();
        socket->write(response.data(), static_cast<qint64>(response.size()));
        socket->disconnectFromHost();
        // If the connection is closed already, `disconnected` has been emitted and will not come
        // again, so the socket is marked for deletion here.
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
        } else {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    };
    const auto now = std::chrono::steady_clock::now();
    const std::string address = socket->peerAddress().toString().toStdString();
    // The throttle comes before the token, so an address that must wait gets 429 even with the
    // right one. Every path from here on ends in one reply or one Upgrade.
    if (throttle_.Waiting(address, now)) {
        reply(Plain(429, "Too Many Requests"));
        return;
    }
    // A name that is not this machine's address: a page elsewhere reaching in by DNS rebinding.
    if (!HostIsMine(head.host, socket->localAddress())) {
        reply(Plain(403, "Forbidden"));
        return;
    }
    if (head.method != "GET") {
        reply(Plain(405, "Method Not Allowed"));
        return;
    }
    const std::string from_link = QueryValue(head.target, "t");
    const std::string from_cookie = CookieValue(head.cookie, kCookieName);
    // The link's token goes before the cookie's, so a phone holding an old cookie gets in by
    // scanning the new code.
    const std::string& offered = from_link.empty() ? from_cookie : from_link;
    // No token at all is not a wrong guess, so it does not count towards the throttle.
    if (offered.empty()) {
        reply(Plain(401, "Unauthorized"));
        return;
    }
    if (!SameToken(offered, token_)) {
        throttle_.Wrong(address, now);
        reply(Plain(401, "Unauthorized"));
        return;
    }
    const std::string_view path = TargetPath(head.target);
    if (head.websocket) {
        // Browsers let a page of any site open a WebSocket to another host, so the Origin must be
        // this server's own: the plain-HTTP scheme and the very host that passed HostIsMine.
        if (path != kSocketPath || head.origin != "http://" + head.host) {
            reply(Plain(403, "Forbidden"));
            return;
        }
        // OnPage tests this limit again: several upgrades can pass here before their handshakes
        // end and pages_ grows.
        if (static_cast<int>(pages_.size()) >= kMaxPages) {
            reply(Plain(503, "Service Unavailable"));
            return;
        }
        Upgrade(socket);
        return;
    }
    if (!from_link.empty()) {
        // The token leaves the address bar and lives on in the cookie.
        reply(Response(303, "See Other",
                       {"Location: /", std::string("Set-Cookie: ") + kCookieName + "=" + token_ +
                                           "; Path=/; HttpOnly; SameSite=Strict"},
                       {}));
        return;
    }
    for (const PageFile& file : kPageFiles) {
        if (path == file.path) {
            QFile resource(QString::fromLatin1(file.resource));
            if (!resource.open(QIODevice::ReadOnly)) {
                reply(Plain(500, "Internal Server Error"));
                return;
            }
            reply(Response(200, "OK", {std::string("Content-Type: ") + file.type},
                           resource.readAll()));
            return;
        }
    }
    reply(Plain(404, "Not Found"));
}

void RemoteServer::Upgrade(QTcpSocket* socket) {
    // Puts the bytes read so far back into the buffer, so Qt parses the request from its first
    // byte; it must come before handleConnection.
    socket->rollbackTransaction();
    sockets_->handleConnection(socket);
    // Qt's handshake reads on readyRead; the head is in the buffer already.
    QMetaObject::invokeMethod(socket, &QTcpSocket::readyRead, Qt::QueuedConnection);
}

void RemoteServer::OnPage() {
    while (QWebSocket* page = sockets_->nextPendingConnection()) {
        // Ours: a page closed but not yet deleted goes with the server, event loop or not.
        page->setParent(this);
        if (static_cast<int>(pages_.size()) >= kMaxPages) {
            page->close(QWebSocketProtocol::CloseCodeGoingAway);
            page->deleteLater();
            continue;
        }
        page->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        page->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        pages_[page] = Page{std::chrono::steady_clock::now(), 0};
        connect(page, &QWebSocket::textMessageReceived, this,
                [this, page](const QString& message) { OnPageMessage(page, message); });
        connect(page, &QWebSocket::binaryMessageReceived, this, [this, page] {
            ClosePage(page, QWebSocketProtocol::CloseCodeDatatypeNotSupported);
        });
        connect(page, &QWebSocket::disconnected, this, [this, page] {
            // Reached when the page or the network ends the connection; ClosePage and Stop
            // disconnect this handler first. The last page to leave also ends the listening to
            // snapshots.
            if (pages_.erase(page) != 0) {
                page->deleteLater();
                if (pages_.empty()) {
                    Listen(false);
                }
            }
        });
        QJsonObject texts;
        for (const auto& [name, key] : kPageTexts) {
            texts.insert(QLatin1String(name), QString::fromStdString(texts_(key)));
        }
        page->sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"texts", texts}}).toJson(QJsonDocument::Compact)));
        // A new page gets every part once; SendState later sends only the parts that changed.
        const StateSnapshot now = snapshots_.Read();
        page->sendTextMessage(QString::fromStdString(StateMessage(
            now, kSnapshotLists | kSnapshotChannels | kSnapshotControls | kSnapshotOutputs)));
        Listen(true);
    }
}

void RemoteServer::OnPageMessage(QWebSocket* page, const QString& message) {
    const auto it = pages_.find(page);
    if (it == pages_.end()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // A count runs for one second from window_start; with 20 messages in it, the next makes 21 and
    // closes the page.
    if (now - it->second.window_start >= std::chrono::seconds(1)) {
        it->second.window_start = now;
        it->second.messages_in_window = 0;
    }
    if (++it->second.messages_in_window > kMaxMessagesPerSecond) {
        ClosePage(page, QWebSocketProtocol::CloseCodePolicyViolated);
        return;
    }
    const QByteArray text = message.toUtf8();
    const std::optional<PageRequest> request =
        ReadPageMessage(std::string_view(text.constData(), text.size()));
    if (!request) {
        ClosePage(page, QWebSocketProtocol::CloseCodeProtocolError);
        return;
    }
    Command command = commands::NextPreset{};
    using Kind = PageRequest::Kind;
    switch (request->kind) {
        case Kind::kNextPreset:
            command = commands::NextPreset{};
            break;
        case Kind::kNextMode:
            command = commands::NextMode{};
            break;
        case Kind::kNextEffect:
            command = commands::NextEffect{};
            break;
        case Kind::kPreset:
            command = commands::SelectPreset{request->number};
            break;
        case Kind::kEffect:
            command = commands::SelectEffect{request->number};
            break;
        case Kind::kMode:
            // ReadPageMessage knows only the syntax, so the range is tested here against the real
            // number of modes.
            if (request->number >= kModeCount) {
                ClosePage(page, QWebSocketProtocol::CloseCodeProtocolError);
                return;
            }
            command = commands::SetMode{request->number};
            break;
        case Kind::kSource: {
            // The page chose by position in a list, but the command carries the name, so a list
            // that changes before the command runs cannot turn the choice into another source.
            const StateSnapshot state = snapshots_.Read();
            if (request->number >= static_cast<int>(state.sound_source_names.size())) {
                ClosePage(page, QWebSocketProtocol::CloseCodeProtocolError);
                return;
            }
            command = commands::ChooseSoundSource{
                request->number < 0 ? std::string() : state.sound_source_names[request->number]};
            break;
        }
    }
    const std::weak_ptr<Bridge> bridge = bridge_;
    // The pointer is tested only inside the call that runs on the server's thread, where pages are
    // deleted; the page may have gone while the command was waiting.
    const QPointer<QWebSocket> to = page;
    commands_.Post(std::move(command), [bridge, to](const CommandResult& result) {
        const std::shared_ptr<Bridge> alive = bridge.lock();
        if (!alive) {
            return;
        }
        std::lock_guard lock(alive->mutex);
        if (alive->server == nullptr) {
            return;
        }
        const QJsonObject answer{{"reply", result.done ? "done" : "error"},
                                 {"error", QString::fromStdString(result.error)}};
        const QString text =
            QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
        QMetaObject::invokeMethod(alive->server, [to, text] {
            if (to) {
                to->sendTextMessage(text);
            }
        });
    });
}

void RemoteServer::ClosePage(QWebSocket* page, int code) {
    // Erasing first makes a second call harmless and takes the page out of state messages and the
    // page count at once.
    if (pages_.erase(page) == 0) {
        return;
    }
    page->disconnect(this);
    page->close(static_cast<QWebSocketProtocol::CloseCode>(code));
    connect(page, &QWebSocket::disconnected, page, &QObject::deleteLater);
    // A page that never answers the close handshake is cut off after a second. The page is the
    // timer's context, so nothing runs if it was deleted before.
    QTimer::singleShot(1000, page, [page] {
        page->abort();
        page->deleteLater();
    });
    if (pages_.empty()) {
        Listen(false);
    }
}

void RemoteServer::DropStale() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (now - it->second.since < kRequestTimeout) {
            ++it;
            continue;
        }
        QTcpSocket* socket = it->first;
        // erase returns the next entry, so the loop goes on without ++it. Disconnecting before
        // abort keeps the OnConnection handler from running for a socket already removed.
        it = pending_.erase(it);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void RemoteServer::Listen(bool on) {
    // listener_ is 0 while nothing is registered, so repeated calls with the same value change
    // nothing and OnPage may call this for each page.
    if (on && listener_ == 0) {
        // The base that SendState's Update compares with; taken before the listener is added, so a
        // change in between is still found at the next update.
        sent_ = snapshots_.Read();
        const std::weak_ptr<Bridge> bridge = bridge_;
        listener_ = snapshots_.AddListener([bridge](uint64_t) {
            const std::shared_ptr<Bridge> alive = bridge.lock();
            if (!alive || alive->state_queued.exchange(true)) {
                return;
            }
            std::lock_guard lock(alive->mutex);
            if (alive->server != nullptr) {
                QMetaObject::invokeMethod(alive->server, &RemoteServer::StateChanged,
                                          Qt::QueuedConnection);
            }
        });
    } else if (!on && listener_ != 0) {
        snapshots_.RemoveListener(listener_);
        listener_ = 0;
        bridge_->state_queued = false;
    }
}

void RemoteServer::StateChanged() {
    // Cleared before the state is read, so a change that comes during the sending queues another
    // call and is not lost.
    bridge_->state_queued = false;
    // The running timer will send the newest state when it fires, this change included.
    if (state_timer_.isActive()) {
        return;
    }
    const auto since = std::chrono::steady_clock::now() - last_sent_;
    if (since >= kStateInterval) {
        SendState();
    } else {
        // Sent 20 ms ago: the timer waits the other 30 ms, and changes until then go out as one
        // message.
        state_timer_.start(
            std::chrono::duration_cast<std::chrono::milliseconds>(kStateInterval - since));
    }
}

void RemoteServer::SendState() {
    if (pages_.empty()) {
        return;
    }
    const uint32_t parts = snapshots_.Update(sent_);
    // The outputs are not shown on the page.
    if ((parts & (kSnapshotLists | kSnapshotChannels)) == 0) {
        // last_sent_ stays as it was, so a change not shown on the page delays no later message.
        return;
    }
    last_sent_ = std::chrono::steady_clock::now();
    const QString text = QString::fromStdString(StateMessage(sent_, parts));
    for (const auto& [page, unused] : pages_) {
        page->sendTextMessage(text);
    }
}

std::string RemoteServer::StateMessage(const StateSnapshot& state, uint32_t parts) {
    QJsonObject message{{"version", static_cast<qint64>(state.version)}};
    if ((parts & kSnapshotChannels) != 0) {
        QJsonArray lamps;
        for (std::size_t i = 0; i < state.channels.lit.size(); ++i) {
            // An unlit lamp sends an empty string and keeps its place, so the position in the
            // array stays the lamp's index.
            lamps.append(state.channels.lit[i] ? Colour(state.channels.colors[i]) : QString());
        }
        message.insert("lamps", lamps);
        message.insert("off", Colour(state.channels.off_color));
        message.insert("level", state.channels.input_level);
    }
    if ((parts & kSnapshotLists) != 0) {
        message.insert("presets", ListJson(state.presets));
        message.insert("modes", ListJson(state.modes));
        message.insert("effects", ListJson(state.effects));
        message.insert("sources", ListJson(state.sound_sources));
    }
    return QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace orbilux::remote
