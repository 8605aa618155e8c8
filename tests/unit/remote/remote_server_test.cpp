// SPDX-License-Identifier: GPL-3.0-or-later
// The remote's server on real sockets, inside a network namespace of the test's own: the token
// asked of every request, the cookie, the headers, the Origin, the throttle, the bounds, and a
// page that misbehaves losing its own socket only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpSocket>
#include <QWebSocket>
#include <chrono>
#include <mutex>
#include <thread>

#include <filesystem>
#include <fstream>
#include "app/state_snapshot.h"
#include "model/control_board.h"
#include "remote/pairing_token.h"
#include "remote/phone_remote.h"
#include "remote/remote_limits.h"
#include "remote/remote_server.h"
#include "support/private_network.h"
#include "support/xvfb_server.h"

namespace orbilux {

bool g_private = false;
std::string g_why;
bool g_display = false;  // a private Xvfb for the window

namespace {

using remote::RemoteServer;

const std::string kToken(64, 'a');
constexpr quint16 kPort = 8431;

template <typename Fn>
bool Spin(Fn&& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Replies on a thread of its own, as the engine does; "effect N" fails.
class FakeCommands : public CommandPoster {
  public:
    ~FakeCommands() override {
        for (std::thread& t : threads_) {
            t.join();
        }
    }
    void Post(Command command, CommandReply reply) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(command);
        threads_.emplace_back([command, reply] {
            if (std::holds_alternative<commands::SelectEffect>(command)) {
                reply(CommandResult{false, "effects file unreadable"});
            } else {
                reply(CommandResult{});
            }
        });
    }
    std::vector<Command> Posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }

  private:
    std::mutex mutex_;
    std::vector<Command> posted_;       // guarded by mutex_
    std::vector<std::thread> threads_;  // guarded by mutex_
};

struct Fixture : ::testing::Test {
    void SetUp() override {
        if (!g_private) {
            GTEST_SKIP() << "no network namespace of our own: " << g_why;
        }
        std::string error;
        ASSERT_TRUE(server.Start(true, kPort, &error)) << error;
    }

    // One request on its own connection, the whole answer.
    std::string Request(const std::string& text, const std::string& to = "127.0.0.1") {
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);  // straight there: no proxy lookup thread
        socket.connectToHost(QString::fromStdString(to), kPort);
        std::string answer;
        bool sent = false;
        Spin([&] {
            if (!sent && socket.state() == QAbstractSocket::ConnectedState) {
                socket.write(text.data(), static_cast<qint64>(text.size()));
                sent = true;
            }
            answer += socket.readAll().toStdString();
            // Done once the answer has come and the server closed, or the connection was refused.
            return socket.state() == QAbstractSocket::UnconnectedState &&
                   (sent || socket.error() != QAbstractSocket::UnknownSocketError);
        });
        return answer + socket.readAll().toStdString();
    }
    std::string Get(const std::string& target, const std::string& extra = "",
                    const std::string& host = "127.0.0.1") {
        return Request(
            "GET " + target + " HTTP/1.1\r\nHost: " + host + ":8431\r\n" + extra + "\r\n", host);
    }
    static std::string Upgrade(const std::string& extra) {
        return "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
               extra;
    }

    // A page's socket with the cookie, from the page's own origin.
    std::unique_ptr<QWebSocket> OpenPage(std::vector<QString>* messages) {
        auto page = std::make_unique<QWebSocket>(QStringLiteral("http://127.0.0.1:8431"));
        page->setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:8431/socket")));
        request.setRawHeader("Cookie", QByteArray("orbilux_remote=") + kToken.c_str());
        QObject::connect(page.get(), &QWebSocket::textMessageReceived,
                         [messages](const QString& m) { messages->push_back(m); });
        page->open(request);
        Spin([&] { return messages->size() >= 2; });
        return page;
    }

    ControlBoard board;
    StateSnapshots snapshots{board};
    FakeCommands commands;
    RemoteServer server{commands, snapshots,
                        [](std::string_view key) { return "text " + std::string(key); }, kToken};
};

bool Has(const std::string& answer, const std::string& part) {
    return answer.find(part) != std::string::npos;
}

using RemoteServerTest = Fixture;

TEST_F(RemoteServerTest, AsksEveryRequestForTheTokenAndKeepsItInACookie) {
    const std::string cookie = "Cookie: orbilux_remote=" + kToken + "\r\n";
    struct Case {
        std::string target, extra, host, status;
    };
    const Case cases[] = {
        {"/", "", "127.0.0.1", "401"},
        {"/remote.js", "", "127.0.0.1", "401"},
        {"/", "Cookie: orbilux_remote=" + std::string(64, 'b') + "\r\n", "127.0.0.1", "401"},
        {"/", cookie, "127.0.0.1", "200"},
        {"/remote.js", cookie, "127.0.0.1", "200"},
        {"/remote.css", cookie, "127.0.0.1", "200"},
        {"/setting.dat", cookie, "127.0.0.1", "404"},
        {"/../remote.key", cookie, "127.0.0.1", "404"},
        {"/", cookie, "192.0.2.1", "200"},
    };
    for (const Case& c : cases) {
        const std::string answer = Get(c.target, c.extra, c.host);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + c.status)) << c.target << "\n" << answer;
        EXPECT_TRUE(Has(answer, "Content-Security-Policy: default-src 'none'; script-src 'self'"))
            << answer;
        EXPECT_TRUE(Has(answer, "X-Content-Type-Options: nosniff"));
        EXPECT_TRUE(Has(answer, "Referrer-Policy: no-referrer"));
        EXPECT_FALSE(Has(answer, "Access-Control")) << "no CORS headers";
        EXPECT_EQ(Has(answer, kToken), false) << "the token is never sent back but in the cookie";
    }
    EXPECT_TRUE(Has(Get("/", cookie), "<script src=\"remote.js\""));

    // The link's token once: into the cookie, out of the address bar.
    const std::string paired = Get("/?t=" + kToken);
    EXPECT_TRUE(paired.starts_with("HTTP/1.1 303")) << paired;
    EXPECT_TRUE(Has(paired, "Location: /\r\n"));
    EXPECT_TRUE(Has(
        paired, "Set-Cookie: orbilux_remote=" + kToken + "; Path=/; HttpOnly; SameSite=Strict\r\n"))
        << paired;

    // Another name for this machine (a rebinding page), another method, a broken head.
    EXPECT_TRUE(Request("GET / HTTP/1.1\r\nHost: lights.example:8431\r\n" + cookie + "\r\n")
                    .starts_with("HTTP/1.1 403"));
    EXPECT_TRUE(Request("POST / HTTP/1.1\r\nHost: 127.0.0.1:8431\r\n" + cookie +
                        "Content-Length: 0\r\n\r\n")
                    .starts_with("HTTP/1.1 405"));
    EXPECT_TRUE(Request("GET / HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n").starts_with("HTTP/1.1 400"));
    EXPECT_TRUE(Request("GET / HTTP/1.1\r\nX: " + std::string(remote::kMaxRequestHeadBytes, 'x') +
                        "\r\n\r\n")
                    .starts_with("HTTP/1.1 431"));
}

TEST_F(RemoteServerTest, UpgradesOnlyWithTheTokenFromThePagesOwnOrigin) {
    const std::string cookie = "Cookie: orbilux_remote=" + kToken + "\r\n";
    const std::string origin = "Origin: http://127.0.0.1:8431\r\n";
    struct Case {
        std::string what, extra, status;
    };
    const Case cases[] = {
        {"no token", Upgrade(origin), "401"},
        {"a wrong token", Upgrade(origin + "Cookie: orbilux_remote=x\r\n"), "401"},
        {"another origin", Upgrade(cookie + "Origin: http://lights.example\r\n"), "403"},
        {"another port", Upgrade(cookie + "Origin: http://127.0.0.1:8432\r\n"), "403"},
        {"no origin", Upgrade(cookie), "403"},
        {"all of it", Upgrade(cookie + origin), "101"},
    };
    for (const Case& c : cases) {
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.connectToHost(QStringLiteral("127.0.0.1"), kPort);
        ASSERT_TRUE(Spin([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(QByteArray::fromStdString("GET /socket HTTP/1.1\r\nHost: 127.0.0.1:8431\r\n" +
                                               c.extra + "\r\n"));
        std::string answer;
        Spin([&] {
            answer += socket.readAll().toStdString();
            return Has(answer, "\r\n\r\n");
        });
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + c.status)) << c.what << "\n" << answer;
        EXPECT_EQ(Has(answer, "Upgrade: websocket") || Has(answer, "upgrade: websocket"),
                  c.status == "101")
            << c.what;
    }
}

TEST_F(RemoteServerTest, MakesAnAddressThatGuessesWrongTenTimesWait) {
    const std::string wrong = "/?t=" + std::string(64, 'c');
    for (int i = 0; i < remote::kWrongTokensAllowed; ++i) {
        ASSERT_TRUE(Get(wrong).starts_with("HTTP/1.1 401")) << i;
    }
    const std::string cookie = "Cookie: orbilux_remote=" + kToken + "\r\n";
    EXPECT_TRUE(Get("/", cookie).starts_with("HTTP/1.1 429")) << "even the right token waits";
    EXPECT_TRUE(Get("/socket", Upgrade(cookie + "Origin: http://127.0.0.1:8431\r\n"))
                    .starts_with("HTTP/1.1 429"));
    // The guesses came from 127.0.0.1; the veth address is another visitor.
    EXPECT_TRUE(Get("/", cookie, "192.0.2.1").starts_with("HTTP/1.1 200"));
}

TEST_F(RemoteServerTest, SendsTheStateAndRunsThePagesRequests) {
    std::vector<QString> messages;
    const std::unique_ptr<QWebSocket> page = OpenPage(&messages);
    ASSERT_GE(messages.size(), 2u) << "the texts and the whole state when it connects";
    const QJsonObject texts = QJsonDocument::fromJson(messages[0].toUtf8()).object();
    EXPECT_EQ(texts["texts"].toObject()["next_mode"].toString(), "text ac191");
    const QJsonObject first = QJsonDocument::fromJson(messages[1].toUtf8()).object();
    EXPECT_EQ(first["lamps"].toArray().size(), 18);
    EXPECT_TRUE(first.contains("modes"));

    // A cycle lights channels 1 and 18: the page is told.
    LightFrame frame;
    frame.bank[1] = 1;
    frame.bank[18] = 1;
    frame.lit_colors[0] = 0x0000ff;
    frame.lit_colors[17] = 0x00ff00;
    frame.analysis.input_level = 1234;
    snapshots.PublishChannels(frame, 0x202020);
    ASSERT_TRUE(Spin([&] { return messages.size() >= 3; }));
    const QJsonObject lit = QJsonDocument::fromJson(messages.back().toUtf8()).object();
    const QJsonArray lamps = lit["lamps"].toArray();
    ASSERT_EQ(lamps.size(), 18);
    EXPECT_EQ(lamps[0].toString(), "#ff0000");
    EXPECT_EQ(lamps[1].toString(), "");
    EXPECT_EQ(lamps[17].toString(), "#00ff00");
    EXPECT_EQ(lit["off"].toString(), "#202020");
    EXPECT_FALSE(lit.contains("modes")) << "only the parts that moved";

    // Requests become commands; their results come back to this page.
    const std::size_t before = messages.size();
    page->sendTextMessage(QStringLiteral("next mode"));
    page->sendTextMessage(QStringLiteral("effect 7"));
    ASSERT_TRUE(Spin([&] { return messages.size() >= before + 2; }));
    std::vector<QString> replies(messages.begin() + static_cast<long>(before), messages.end());
    EXPECT_NE(std::find(replies.begin(), replies.end(), R"({"error":"","reply":"done"})"),
              replies.end());
    EXPECT_NE(std::find(replies.begin(), replies.end(),
                        R"({"error":"effects file unreadable","reply":"error"})"),
              replies.end());
    const std::vector<Command> posted = commands.Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], Command{commands::NextMode{}});
    EXPECT_EQ(posted[1], Command{commands::SelectEffect{7}});
}

TEST_F(RemoteServerTest, AMisbehavingPageLosesItsOwnSocketOnly) {
    struct Case {
        std::string what;
        std::function<void(QWebSocket&)> send;
    };
    const Case cases[] = {
        {"malformed", [](QWebSocket& p) { p.sendTextMessage(QStringLiteral("next  mode")); }},
        {"oversized",
         [](QWebSocket& p) {
             p.sendTextMessage(QString(static_cast<int>(remote::kMaxMessageBytes) + 1, 'x'));
         }},
        {"binary", [](QWebSocket& p) { p.sendBinaryMessage(QByteArray("next mode")); }},
        {"a mode past the last", [](QWebSocket& p) { p.sendTextMessage("mode 6"); }},
        {"a flood",
         [](QWebSocket& p) {
             for (int i = 0; i <= remote::kMaxMessagesPerSecond; ++i) {
                 p.sendTextMessage(QStringLiteral("next preset"));
             }
         }},
    };
    std::vector<QString> calm_messages;
    const std::unique_ptr<QWebSocket> calm = OpenPage(&calm_messages);
    for (const Case& c : cases) {
        std::vector<QString> messages;
        const std::unique_ptr<QWebSocket> page = OpenPage(&messages);
        ASSERT_EQ(page->state(), QAbstractSocket::ConnectedState) << c.what;
        c.send(*page);
        EXPECT_TRUE(Spin([&] { return page->state() == QAbstractSocket::UnconnectedState; }))
            << c.what << " closed its socket";
        EXPECT_EQ(calm->state(), QAbstractSocket::ConnectedState) << c.what;
    }
    const std::size_t before = calm_messages.size();
    calm->sendTextMessage(QStringLiteral("next mode"));
    EXPECT_TRUE(Spin([&] { return calm_messages.size() > before; }))
        << "the other page still works";
    EXPECT_EQ(server.PageCount(), 1);
}

TEST_F(RemoteServerTest, TurnsAwayAPageTooManyAndForgetsPhones) {
    std::vector<std::vector<QString>> messages(remote::kMaxPages);
    std::vector<std::unique_ptr<QWebSocket>> pages;
    for (int i = 0; i < remote::kMaxPages; ++i) {
        pages.push_back(OpenPage(&messages[i]));
        ASSERT_EQ(pages.back()->state(), QAbstractSocket::ConnectedState) << i;
    }
    const std::string cookie = "Cookie: orbilux_remote=" + kToken + "\r\n";
    EXPECT_TRUE(Get("/socket", Upgrade(cookie + "Origin: http://127.0.0.1:8431\r\n"))
                    .starts_with("HTTP/1.1 503"));

    server.ForgetPhones(std::string(64, 'd'));
    EXPECT_TRUE(Spin([&] {
        return std::all_of(pages.begin(), pages.end(), [](const auto& p) {
            return p->state() == QAbstractSocket::UnconnectedState;
        });
    })) << "every paired page out";
    EXPECT_TRUE(Get("/", cookie).starts_with("HTTP/1.1 401")) << "the old cookie is stale";
    EXPECT_TRUE(Get("/", "Cookie: orbilux_remote=" + std::string(64, 'd') + "\r\n")
                    .starts_with("HTTP/1.1 200"));
}

TEST_F(RemoteServerTest, ListensOnLoopbackOnlyUnlessAskedForTheNetwork) {
    std::string error;
    ASSERT_TRUE(server.Start(false, kPort, &error)) << error;
    EXPECT_EQ(server.Lifecycle(), RemoteServer::State::kListening);
    const std::string cookie = "Cookie: orbilux_remote=" + kToken + "\r\n";
    EXPECT_TRUE(Get("/", cookie).starts_with("HTTP/1.1 200"));
    EXPECT_EQ(Get("/", cookie, "192.0.2.1"), "") << "nothing answers on the network";
    server.Stop();
    EXPECT_EQ(server.Lifecycle(), RemoteServer::State::kOff);
    EXPECT_EQ(Get("/", cookie), "");
}

// The window on a real X server: off until turned on (no token file before), the switch starting
// the server with the link and its QR code, the network choice with its warning, and Forget
// phones putting a new token in the file and in the link.
TEST(RemoteWindow, TurnsTheServerOnAndOffAndForgetsPhones) {
    if (!g_private) {
        GTEST_SKIP() << "needs a network namespace of our own: " << g_why;
    }
    ASSERT_TRUE(g_display) << "Xvfb did not start";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orbilux_window_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string token_path = (dir / remote::kTokenFileName).string();
    ControlBoard board;
    StateSnapshots snapshots{board};
    FakeCommands commands;
    Log log(LogLevel::Warn);
    std::vector<RemoteSetting> saves;
    RemoteSetting stored;
    remote::PhoneRemote phone(commands, snapshots,
                              {.load = [&] { return stored; },
                               .save =
                                   [&](const RemoteSetting& s) {
                                       saves.push_back(s);
                                       stored = s;
                                   },
                               .texts = [](std::string_view key) { return std::string(key); }},
                              token_path, log);
    phone.StartAsSaved();
    EXPECT_FALSE(phone.Running());
    EXPECT_FALSE(std::filesystem::exists(token_path)) << "off: no token made";

    phone.OpenWindow(nullptr);
    QWidget* window = nullptr;
    ASSERT_TRUE(Spin([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "remote-window" && w->isVisible()) {
                window = w;
            }
        }
        return window != nullptr;
    }));
    auto* on = window->findChild<QCheckBox*>("remote-on");
    auto* lan = window->findChild<QRadioButton*>("remote-lan");
    auto* link = window->findChild<QLabel*>("remote-link");
    auto* code = window->findChild<QLabel*>("remote-code");
    auto* warning = window->findChild<QLabel*>("remote-warning");
    auto* forget = window->findChild<QPushButton*>("remote-forget");
    ASSERT_TRUE(on && lan && link && code && warning && forget);
    EXPECT_EQ(window->windowTitle(), "ac206");
    EXPECT_TRUE(link->text().isEmpty());

    on->click();
    ASSERT_TRUE(phone.Running());
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves.back(), (RemoteSetting{true, false, kDefaultRemotePort}));
    const std::optional<std::string> token = remote::ReadToken(token_path);
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(link->text().toStdString(), "http://127.0.0.1:8431/?t=" + *token);
    EXPECT_TRUE(code->isVisible());
    EXPECT_FALSE(code->pixmap().isNull());
    EXPECT_FALSE(warning->isVisible());

    lan->click();
    EXPECT_EQ(saves.back(), (RemoteSetting{true, true, kDefaultRemotePort}));
    EXPECT_TRUE(warning->isVisible()) << "plain HTTP on the network is said";
    EXPECT_TRUE(link->text().startsWith("http://192.0.2.")) << "an address a phone reaches";
    EXPECT_TRUE(link->text().endsWith(":8431/?t=" + QString::fromStdString(*token)));

    forget->click();
    const std::optional<std::string> fresh = remote::ReadToken(token_path);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_NE(fresh, token);
    EXPECT_TRUE(link->text().endsWith(QString::fromStdString(*fresh)));

    on->click();
    EXPECT_FALSE(phone.Running());
    EXPECT_TRUE(link->text().isEmpty());
    EXPECT_FALSE(code->isVisible());
    std::filesystem::remove_all(dir);
}

// A token file that cannot be written (here a folder in its place, which stops root too): the
// remote stays off and the window and the log say which file and why, with the choice kept for
// the next start and nothing of the folder touched; once the file can be written the switch
// starts it. Later, Forget phones that cannot write the new token keeps the old one and says so.
TEST(RemoteWindow, AnUnwritableTokenFileKeepsTheRemoteOffAndSaysWhy) {
    if (!g_private) {
        GTEST_SKIP() << "needs a network namespace of our own: " << g_why;
    }
    ASSERT_TRUE(g_display) << "Xvfb did not start";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orbilux_no_key_" + std::to_string(getpid()));
    const std::filesystem::path token_path = dir / remote::kTokenFileName;
    std::filesystem::create_directories(token_path);
    std::ofstream(token_path / "kept") << "mine";
    ControlBoard board;
    StateSnapshots snapshots{board};
    FakeCommands commands;
    std::vector<std::string> logged;
    Log log(LogLevel::Info, [&](std::string_view line) { logged.emplace_back(line); });
    std::vector<RemoteSetting> saves;
    RemoteSetting stored{true, false, kDefaultRemotePort};
    const auto texts = [](std::string_view key) -> std::string {
        if (key == "ac205") {
            return "not started: %1";
        }
        if (key == "ac240") {
            return "file %1: %2";
        }
        if (key == "ac241") {
            return "not forgotten: %1";
        }
        return std::string(key);
    };
    remote::PhoneRemote phone(commands, snapshots,
                              {.load = [&] { return stored; },
                               .save =
                                   [&](const RemoteSetting& s) {
                                       saves.push_back(s);
                                       stored = s;
                                   },
                               .texts = texts},
                              token_path.string(), log);
    phone.StartAsSaved();
    EXPECT_FALSE(phone.Running());
    const std::string why = "file " + token_path.string() + ": Is a directory";
    EXPECT_EQ(phone.Problem(), "not started: " + why);
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find(token_path.string()), std::string::npos) << logged.back();
    EXPECT_NE(logged.back().find("Is a directory"), std::string::npos) << logged.back();
    EXPECT_TRUE(saves.empty()) << "the choice stays for the next start";
    EXPECT_TRUE(phone.Setting().on);
    std::ifstream kept(token_path / "kept");
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "mine") << "nothing in the way is touched";

    phone.OpenWindow(nullptr);
    QWidget* window = nullptr;
    ASSERT_TRUE(Spin([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "remote-window" && w->isVisible()) {
                window = w;
            }
        }
        return window != nullptr;
    }));
    auto* on = window->findChild<QCheckBox*>("remote-on");
    auto* link = window->findChild<QLabel*>("remote-link");
    auto* code = window->findChild<QLabel*>("remote-code");
    auto* problem = window->findChild<QLabel*>("remote-problem");
    auto* forget = window->findChild<QPushButton*>("remote-forget");
    ASSERT_TRUE(on && link && code && problem && forget);
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->text().toStdString(), "not started: " + why);
    EXPECT_TRUE(link->text().isEmpty());
    EXPECT_FALSE(code->isVisible());

    // The way cleared, the switch turned off and on again starts it.
    std::filesystem::remove_all(token_path);
    on->click();
    on->click();
    ASSERT_TRUE(phone.Running());
    EXPECT_FALSE(problem->isVisible());
    const std::optional<std::string> token = remote::ReadToken(token_path.string());
    ASSERT_TRUE(token.has_value());
    const QString paired = link->text();
    EXPECT_TRUE(paired.endsWith(QString::fromStdString(*token)));

    std::filesystem::remove(token_path);
    std::filesystem::create_directory(token_path);
    forget->click();
    EXPECT_TRUE(phone.Running()) << "the phones paired keep their remote";
    EXPECT_EQ(link->text(), paired) << "the old token stays in the link";
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->text().toStdString(), "not forgotten: " + why);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orbilux

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    orbilux::XvfbServer xvfb;
    if (!GTEST_FLAG_GET(list_tests)) {
        // Xvfb before the private network: a server started inside a fresh namespace cannot see
        // the abstract sockets of the servers outside, takes a display number already in use and
        // replaces that server's socket file; when either exits the file goes, and the other's
        // clients (this test waiting for it among them) find no server.
        orbilux::g_display = xvfb.Start();
        orbilux::g_private = orbilux::test::EnterPrivateNetwork(&orbilux::g_why);
    }
    if (orbilux::g_display) {
        setenv("DISPLAY", xvfb.DisplayName().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the window test fails; the rest need none
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
