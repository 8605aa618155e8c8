// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/keys/portal_hot_keys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QList>
#include <algorithm>

#include "hotkeys/hot_key_path.h"
#include "text/cp1251.h"

namespace orbilux::portal {

// One shortcut as the portal writes it: (sa{sv}).
struct ShortcutEntry {
    QString id;
    QVariantMap properties;
};
using ShortcutList = QList<ShortcutEntry>;

}  // namespace orbilux::portal

Q_DECLARE_METATYPE(orbilux::portal::ShortcutEntry)

namespace orbilux::portal {

QDBusArgument& operator<<(QDBusArgument& arg, const ShortcutEntry& entry) {
    arg.beginStructure();
    arg << entry.id << entry.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, ShortcutEntry& entry) {
    arg.beginStructure();
    arg >> entry.id >> entry.properties;
    arg.endStructure();
    return arg;
}

}  // namespace orbilux::portal

namespace orbilux {

namespace {

using portal::ShortcutEntry;
using portal::ShortcutList;

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

const QString kShortcutsSignature = QStringLiteral("a(sa{sv})");

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

ShortcutList EntriesOf(
    const std::array<PortalHotKeys::Shortcut, ShortcutHolds::kCount>& shortcuts) {
    ShortcutList list;
    for (const PortalHotKeys::Shortcut& s : shortcuts) {
        list.append({Utf8(s.id),
                     {{QStringLiteral("description"), Utf8(Cp1251ToUtf8(s.description))},
                      {QStringLiteral("preferred_trigger"), Utf8(s.trigger)}}});
    }
    return list;
}

}  // namespace

std::unique_ptr<PortalHotKeys> PortalHotKeys::Connect(Log& log, KeyState* fallback) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        log.Debug("hot keys: no session bus");
        return nullptr;
    }
    return std::unique_ptr<PortalHotKeys>(new PortalHotKeys(bus, log, fallback));
}

PortalHotKeys::PortalHotKeys(QDBusConnection bus, Log& log, KeyState* fallback)
    : bus_(std::move(bus)), log_(log), fallback_(fallback) {
    qDBusRegisterMetaType<ShortcutEntry>();
    qDBusRegisterMetaType<ShortcutList>();
    // The signals' slots are found by their parameters' type names, which only a registered
    // type has.
    qRegisterMetaType<QDBusObjectPath>();
    // ":1.42" is written "1_42" in the portal's request and session paths.
    sender_element_ = bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const bool listening =
        bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                     SLOT(OnActivated(QDBusObjectPath, QString, qulonglong, QVariantMap))) &&
        bus_.connect(kService, kPath, kInterface, QStringLiteral("Deactivated"), this,
                     SLOT(OnDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    if (!listening) {
        log_.Warn("hot keys: cannot listen to the desktop portal's shortcuts: " +
                  bus_.lastError().message().toStdString());
    }
    auto* watcher = new QDBusServiceWatcher(
        kService, bus_,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
        this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { OnPortalGone(); });
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { OnPortalBack(); });
    answer_timer_.setSingleShot(true);
    answer_timer_.setInterval(kPortalAnswerMs);
    connect(&answer_timer_, &QTimer::timeout, this, [this] {
        if (request_path_.isEmpty()) {
            return;
        }
        EndRequest();
        Refuse(QStringLiteral("no Response in %1 s").arg(kPortalAnswerMs / 1000));
    });
    Check();
}

PortalHotKeys::~PortalHotKeys() {
    EndRequest();
}

void PortalHotKeys::Check() {
    stage_ = Stage::Checking;
    session_path_ = kPath + QStringLiteral("/session/") + sender_element_ + QLatin1Char('/') +
                    QLatin1String(kPortalSessionToken);
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, kPortalAnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        OnChecked(w->reply());
    });
}

void PortalHotKeys::OnChecked(const QDBusMessage& reply) {
    if (stage_ != Stage::Checking) {
        return;  // the portal left while being asked
    }
    const bool answered = reply.type() == QDBusMessage::ReplyMessage;
    if (answered && reply.signature() != QStringLiteral("v")) {
        WrongType(QStringLiteral("the version"), reply.signature());
    }
    if (!answered || reply.signature() != QStringLiteral("v")) {
        stage_ = Stage::Refused;
        if (portal_left_) {
            Refuse(QStringLiteral("the portal that came back has none"));
            return;
        }
        log_.Debug("hot keys: the desktop portal has no global shortcuts: " +
                   reply.errorMessage().toStdString());
        const HotKeyPathNote note = NoteFor(ChooseHotKeyPath(true, false, fallback_ != nullptr));
        log_.Write(note.level, note.text);
        return;
    }
    stage_ = Stage::Offered;
    UseFallback(false);
    if (!portal_left_) {
        const HotKeyPathNote note = NoteFor(HotKeyPath::Portal);
        log_.Write(note.level, note.text);
    }
    if (bind_wanted_) {
        CreateSession();
    }
}

void PortalHotKeys::Bind(const std::array<Shortcut, ShortcutHolds::kCount>& shortcuts) {
    if (bind_wanted_) {
        return;
    }
    bind_wanted_ = true;
    shortcuts_ = shortcuts;
    if (stage_ == Stage::Offered) {
        CreateSession();
    }
}

void PortalHotKeys::CreateSession() {
    const ShortcutList list = EntriesOf(shortcuts_);
    QVariantMap options{
        {QStringLiteral("session_handle_token"), QLatin1String(kPortalSessionToken)},
        {QStringLiteral("shortcuts"), QVariant::fromValue(list)},
    };
    Ask(Stage::CreatingSession, QStringLiteral("CreateSession"), {options},
        QStringLiteral("orbilux_session"));
}

void PortalHotKeys::Ask(Stage stage, const QString& method, QVariantList args,
                        const QString& token) {
    stage_ = stage;
    QVariantMap options = args.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    args.append(options);
    // Listened to before the call, so that no Response can come first; a portal that answers
    // with another request path is followed there.
    request_path_ =
        kPath + QStringLiteral("/request/") + sender_element_ + QLatin1Char('/') + token;
    request_stage_ = stage;
    bus_.connect(kService, request_path_, kRequestInterface, QStringLiteral("Response"), this,
                 SLOT(OnResponse(QDBusMessage)));
    answer_timer_.start();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(args);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kPortalAnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method, stage](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (request_path_.isEmpty() || request_stage_ != stage || stage_ != stage) {
                    return;  // answered already
                }
                if (reply.isError()) {
                    EndRequest();
                    Refuse(method + QStringLiteral(" failed: ") + reply.error().message());
                    return;
                }
                const QString path = reply.value().path();
                if (path != request_path_) {
                    bus_.disconnect(kService, request_path_, kRequestInterface,
                                    QStringLiteral("Response"), this,
                                    SLOT(OnResponse(QDBusMessage)));
                    request_path_ = path;
                    bus_.connect(kService, request_path_, kRequestInterface,
                                 QStringLiteral("Response"), this, SLOT(OnResponse(QDBusMessage)));
                }
            });
}

void PortalHotKeys::EndRequest() {
    answer_timer_.stop();
    if (!request_path_.isEmpty()) {
        bus_.disconnect(kService, request_path_, kRequestInterface, QStringLiteral("Response"),
                        this, SLOT(OnResponse(QDBusMessage)));
    }
    request_path_.clear();
}

void PortalHotKeys::OnResponse(const QDBusMessage& message) {
    if (request_path_.isEmpty() || message.path() != request_path_) {
        return;
    }
    const Stage stage = request_stage_;
    EndRequest();
    if (message.signature() != QStringLiteral("ua{sv}")) {
        WrongType(QStringLiteral("a Response"), message.signature());
        Refuse(QStringLiteral("a Response of signature \"%1\"").arg(message.signature()));
        return;
    }
    const uint response = message.arguments().at(0).toUInt();
    const QVariantMap results =
        qdbus_cast<QVariantMap>(message.arguments().at(1).value<QDBusArgument>());
    switch (stage) {
        case Stage::CreatingSession:
            OnSessionCreated(response, results);
            break;
        case Stage::Listing:
            OnListed(response, results);
            break;
        case Stage::Binding:
            OnBound(response, results);
            break;
        default:
            break;
    }
}

void PortalHotKeys::WrongType(const QString& what, const QString& signature) {
    if (told_wrong_type_) {
        return;
    }
    told_wrong_type_ = true;
    log_.Warn("hot keys: the desktop portal sent " + what.toStdString() + " of type \"" +
              signature.toStdString() + "\": read as no answer");
}

ShortcutList PortalHotKeys::ListIn(const QVariantMap& results) {
    ShortcutList list;
    const QVariant value = results.value(QStringLiteral("shortcuts"));
    if (!value.isValid()) {
        return list;
    }
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        if (arg.currentSignature() != kShortcutsSignature) {
            WrongType(QStringLiteral("shortcuts"), arg.currentSignature());
            return list;
        }
        arg >> list;
    } else if (value.canConvert<ShortcutList>()) {
        list = value.value<ShortcutList>();
    } else {
        WrongType(QStringLiteral("shortcuts"), QString::fromLatin1(value.typeName()));
    }
    return list;
}

void PortalHotKeys::UseFallback(bool use) {
    std::lock_guard lock(mutex_);
    fallback_keys_ = use;
}

void PortalHotKeys::Refuse(const QString& what) {
    stage_ = Stage::Refused;
    UseFallback(true);
    log_.Warn("hot keys: the desktop portal's global shortcuts are not available (" +
              what.toStdString() + "); Shift+Alt+F6..F8 " +
              (fallback_ != nullptr ? "go through X and work only while an X window has the focus"
                                    : "do nothing"));
}

void PortalHotKeys::OnPortalGone() {
    if (stage_ == Stage::Gone) {
        return;
    }
    const bool was_in_use = stage_ != Stage::Refused && stage_ != Stage::Checking;
    EndRequest();
    stage_ = Stage::Gone;
    UseFallback(true);
    {
        std::lock_guard lock(mutex_);
        holds_ = ShortcutHolds();  // a release the portal can no longer send
    }
    if (was_in_use) {
        portal_left_ = true;
        log_.Warn(std::string("hot keys: the desktop portal has ended; Shift+Alt+F6..F8 ") +
                  (fallback_ != nullptr
                       ? "go through X and work only while an X window has the focus"
                       : "do nothing") +
                  " until it comes back");
    }
}

void PortalHotKeys::OnPortalBack() {
    if (stage_ != Stage::Gone && stage_ != Stage::Refused) {
        return;
    }
    if (portal_left_) {
        log_.Info("hot keys: the desktop portal is back; making the shortcuts' session again");
    }
    Check();
}

void PortalHotKeys::OnSessionCreated(uint response, const QVariantMap& results) {
    if (stage_ != Stage::CreatingSession) {
        return;
    }
    if (response != 0) {
        Refuse(QStringLiteral("CreateSession answered %1").arg(response));
        return;
    }
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    if (handle.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        session_path_ = handle.value<QDBusObjectPath>().path();
    } else if (handle.metaType() == QMetaType::fromType<QString>()) {
        session_path_ = handle.toString();  // older portals
    } else if (handle.isValid()) {
        WrongType(QStringLiteral("session_handle"), QString::fromLatin1(handle.typeName()));
    }
    BindOrList(results, false);
}

void PortalHotKeys::OnListed(uint response, const QVariantMap& results) {
    if (stage_ != Stage::Listing) {
        return;
    }
    if (response != 0) {
        Refuse(QStringLiteral("ListShortcuts answered %1").arg(response));
        return;
    }
    BindOrList(results, true);
}

void PortalHotKeys::BindOrList(const QVariantMap& results, bool listed) {
    const ShortcutList have = ListIn(results);
    const bool all = std::all_of(shortcuts_.begin(), shortcuts_.end(), [&](const Shortcut& s) {
        return std::any_of(have.begin(), have.end(),
                           [&](const ShortcutEntry& e) { return e.id == Utf8(s.id); });
    });
    if (all) {
        Bound(results);
        return;
    }
    if (!listed) {
        Ask(Stage::Listing, QStringLiteral("ListShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_path_)), QVariantMap()},
            QStringLiteral("orbilux_list"));
        return;
    }
    const ShortcutList list = EntriesOf(shortcuts_);
    Ask(Stage::Binding, QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session_path_)), QVariant::fromValue(list), QString(),
         QVariantMap()},
        QStringLiteral("orbilux_bind"));
}

void PortalHotKeys::OnBound(uint response, const QVariantMap& results) {
    if (stage_ != Stage::Binding) {
        return;
    }
    if (response != 0) {
        Refuse(QStringLiteral("BindShortcuts answered %1").arg(response));
        return;
    }
    Bound(results);
}

void PortalHotKeys::Bound(const QVariantMap& results) {
    stage_ = Stage::Bound;
    std::string text = "hot keys: the desktop portal has the shortcuts";
    for (const ShortcutEntry& e : ListIn(results)) {
        const QString trigger =
            e.properties.value(QStringLiteral("trigger_description")).toString();
        text += " " + e.id.toStdString() + "=" +
                (trigger.isEmpty() ? std::string("(none)") : trigger.toStdString());
    }
    log_.Info(text);
}

size_t PortalHotKeys::IndexOf(const QString& id) const {
    for (size_t i = 0; i < shortcuts_.size(); ++i) {
        if (Utf8(shortcuts_[i].id) == id) {
            return i;
        }
    }
    return ShortcutHolds::kCount;
}

void PortalHotKeys::OnActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                const QVariantMap&) {
    if (session.path() != session_path_ || stage_ != Stage::Bound) {
        return;
    }
    std::lock_guard lock(mutex_);
    holds_.Activated(IndexOf(id));
}

void PortalHotKeys::OnDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                  const QVariantMap&) {
    if (session.path() != session_path_) {
        return;
    }
    std::lock_guard lock(mutex_);
    holds_.Deactivated(IndexOf(id));
}

void PortalHotKeys::BeginCycle() {
    if (fallback_ != nullptr) {
        fallback_->BeginCycle();
    }
    std::lock_guard lock(mutex_);
    cycle_ = holds_.BeginCycle();
}

bool PortalHotKeys::IsDown(HotKey key) {
    std::unique_lock lock(mutex_);
    if (fallback_keys_) {
        lock.unlock();
        return fallback_ != nullptr && fallback_->IsDown(key);
    }
    switch (key) {
        case HotKey::Shift:
        case HotKey::Alt:
            return std::find(cycle_.begin(), cycle_.end(), true) != cycle_.end();
        case HotKey::F6:
            return cycle_[0];
        case HotKey::F7:
            return cycle_[1];
        case HotKey::F8:
            return cycle_[2];
    }
    return false;
}

}  // namespace orbilux
