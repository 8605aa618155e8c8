// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/phone_remote.h"

#include <qrencode.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QNetworkInterface>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "remote/pairing_token.h"

namespace orbilux::remote {

namespace {

QString Text(const std::function<std::string(std::string_view)>& texts, std::string_view key) {
    return QString::fromStdString(texts(key));
}

std::string Arg(const QString& format, const QString& value) {
    return format.arg(value).toStdString();
}

// The first address of this machine a phone on the network can reach; 127.0.0.1 without one.
std::string HostForLink(bool lan) {
    // Only IPv4 addresses are taken, so the host can stand in the link without the brackets an
    // IPv6 address needs.
    if (lan) {
        for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
                return address.toString().toStdString();
            }
        }
    }
    return "127.0.0.1";
}

}  // namespace

QImage QrImage(const std::string& text, int module) {
    // Version 0 lets the library pick the smallest code that holds the text; the last argument
    // keeps upper and lower case as they are.
    QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (code == nullptr) {
        return {};
    }
    constexpr int kQuiet = 4;  // modules of white around the code
    // With a code 29 modules wide and 5 pixels a module, the side is (29 + 8) * 5 = 185 pixels.
    const int side = (code->width + 2 * kQuiet) * module;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit tells black from white; the other bits describe the module's
            // role in the code.
            if ((code->data[y * code->width + x] & 1) != 0) {
                painter.fillRect((x + kQuiet) * module, (y + kQuiet) * module, module, module,
                                 Qt::black);
            }
        }
    }
    QRcode_free(code);
    return image;
}

// The initialisers lean on the order of the fields in the class: hooks_ is filled first, then
// setting_ is loaded through it, and server_ gets its texts from it. Nothing listens until
// StartAsSaved or Apply calls Run.
PhoneRemote::PhoneRemote(CommandPoster& commands, StateSnapshots& snapshots, Hooks hooks,
                         std::string token_path, Log& log, QObject* parent)
    : QObject(parent),
      hooks_(std::move(hooks)),
      token_path_(std::move(token_path)),
      log_(log),
      setting_(hooks_.load()),
      // The token is read or made once the remote is turned on: a program that never uses it
      // leaves its folder as it was.
      server_(commands, snapshots, hooks_.texts, std::string(), this) {}

PhoneRemote::~PhoneRemote() {
    // The window holds a reference to this object, so it must go first. If its parent has deleted
    // it already, the QPointer is null and the delete does nothing.
    delete window_;
}

void PhoneRemote::StartAsSaved() {
    if (setting_.on) {
        Run();
    }
}

void PhoneRemote::Apply(const RemoteSetting& setting) {
    // An unchanged setting neither writes the file nor restarts the server, which would cut off
    // the connected pages.
    if (setting == setting_) {
        return;
    }
    setting_ = setting;
    hooks_.save(setting_);
    Run();
}

void PhoneRemote::ForgetPhones() {
    std::string why;
    std::optional<std::string> token = NewToken();
    if (!token) {
        why = "no random bytes from the kernel";
    }
    // The file is written before the server takes the token, so that the next start reads the same
    // one the server now asks for. Without a token the write is skipped and the reason set above
    // stands.
    if (!token || !WriteToken(token_path_, *token, &why)) {
        // The old token stays: the phones paired with it keep working, and the window says so.
        log_.Warn("remote: phones not forgotten: " + TokenFileProblemForLog(why));
        problem_ = Arg(Text(hooks_.texts, "ac241"), TokenFileProblem(why));
        emit Changed();
        return;
    }
    problem_.clear();
    server_.ForgetPhones(*token);
    log_.Info("remote: a new pairing token; every phone out");
    emit Changed();
}

void PhoneRemote::Run() {
    problem_.clear();
    // The server is stopped on each run, whatever changed: a new port or address takes effect only
    // through a fresh Start, and a switched-off remote needs nothing more than this.
    server_.Stop();
    if (!setting_.on) {
        emit Changed();
        return;
    }
    std::string why;
    const std::optional<std::string> token = LoadOrMakeToken(token_path_, &why);
    if (!token) {
        // Off until the file can be written; setting.dat keeps the choice for the next start.
        log_.Warn("remote: not started: " + TokenFileProblemForLog(why));
        problem_ = Arg(Text(hooks_.texts, "ac205"), TokenFileProblem(why));
    } else {
        server_.ForgetPhones(*token);  // the server is stopped: nothing to close
        std::string error;
        if (server_.Start(setting_.lan, static_cast<quint16>(setting_.port), &error)) {
            // The address only: the token stays out of the log.
            log_.Info(std::string("remote: listening on ") +
                      (setting_.lan ? "every address" : "127.0.0.1") + ", port " +
                      std::to_string(setting_.port));
        } else {
            log_.Warn("remote: " + error);
            problem_ = Arg(Text(hooks_.texts, "ac205"), QString::fromStdString(error));
        }
    }
    emit Changed();
}

std::string PhoneRemote::TokenFileProblemForLog(const std::string& why) const {
    return "the pairing token's file " + token_path_ + " cannot be written: " + why;
}

// Both values go into one arg call: with two calls in a row, a path holding "%2" would have that
// piece replaced by the reason.
QString PhoneRemote::TokenFileProblem(const std::string& why) const {
    return Text(hooks_.texts, "ac240")
        .arg(QString::fromStdString(token_path_), QString::fromStdString(why));
}

std::string PhoneRemote::Link() const {
    return Running() ? server_.PairingLink(HostForLink(setting_.lan)) : std::string();
}

void PhoneRemote::OpenWindow(QWidget* parent) {
    // Made on first use and kept; the pointer is null again if a parent took the window with it,
    // and then a new one is built.
    if (window_ == nullptr) {
        window_ = new RemoteWindow(*this, hooks_.texts, parent);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

RemoteWindow::RemoteWindow(PhoneRemote& remote, std::function<std::string(std::string_view)> texts,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), remote_(remote) {
    setObjectName(QStringLiteral("remote-window"));
    setWindowTitle(Text(texts, "ac206"));
    auto* layout = new QVBoxLayout(this);
    on_ = new QCheckBox(Text(texts, "ac199"), this);
    on_->setObjectName(QStringLiteral("remote-on"));
    local_ = new QRadioButton(Text(texts, "ac200"), this);
    local_->setObjectName(QStringLiteral("remote-local"));
    lan_ = new QRadioButton(Text(texts, "ac201"), this);
    lan_->setObjectName(QStringLiteral("remote-lan"));
    warning_ = new QLabel(Text(texts, "ac203"), this);
    warning_->setObjectName(QStringLiteral("remote-warning"));
    warning_->setWordWrap(true);
    auto* scan = new QLabel(Text(texts, "ac204"), this);
    scan->setWordWrap(true);
    code_ = new QLabel(this);
    code_->setObjectName(QStringLiteral("remote-code"));
    code_->setAlignment(Qt::AlignCenter);
    link_ = new QLabel(this);
    link_->setObjectName(QStringLiteral("remote-link"));
    link_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    link_->setWordWrap(true);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("remote-problem"));
    problem_->setWordWrap(true);
    auto* forget = new QPushButton(Text(texts, "ac202"), this);
    forget->setObjectName(QStringLiteral("remote-forget"));
    for (QWidget* w : std::initializer_list<QWidget*>{on_, local_, lan_, warning_, scan, code_,
                                                      link_, problem_, forget}) {
        layout->addWidget(w);
    }
    connect(on_, &QCheckBox::toggled, this, &RemoteWindow::FromControls);
    // local_ needs no connection: the two radio buttons share a parent and exclude each other, so
    // choosing either one toggles lan_.
    connect(lan_, &QRadioButton::toggled, this, &RemoteWindow::FromControls);
    connect(forget, &QPushButton::clicked, &remote_, &PhoneRemote::ForgetPhones);
    // Apply and ForgetPhones report through Changed, so the window shows what the remote really
    // did, including a failed start, not merely what was clicked.
    connect(&remote_, &PhoneRemote::Changed, this, &RemoteWindow::Show);
    Show();
}

void RemoteWindow::FromControls() {
    // Starting from the current setting keeps the fields that have no control here, such as the
    // port.
    RemoteSetting setting = remote_.Setting();
    setting.on = on_->isChecked();
    setting.lan = lan_->isChecked();
    remote_.Apply(setting);
}

void RemoteWindow::Show() {
    const RemoteSetting setting = remote_.Setting();
    // Setting the boxes from code would emit toggled, and FromControls would send a half-updated
    // choice back to Apply. The blockers silence both until the method returns.
    const QSignalBlocker block_on(on_);
    const QSignalBlocker block_lan(lan_);
    on_->setChecked(setting.on);
    lan_->setChecked(setting.lan);
    // Qt does not let the checked button of an exclusive pair be unchecked directly, so going back
    // to this computer happens here, when checking local_ unchecks lan_.
    local_->setChecked(!setting.lan);
    warning_->setVisible(setting.lan);
    const std::string link = remote_.Link();
    link_->setText(QString::fromStdString(link));
    code_->setPixmap(link.empty() ? QPixmap() : QPixmap::fromImage(QrImage(link, 5)));
    code_->setVisible(!link.empty());
    const std::string problem = remote_.Problem();
    problem_->setText(QString::fromStdString(problem));
    problem_->setVisible(!problem.empty());
}

}  // namespace orbilux::remote
