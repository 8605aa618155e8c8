// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/keys/portal_hot_keys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QList>
#include <algorithm>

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

ShortcutList ListIn(const QVariantMap& results) {
    ShortcutList list;
    const QVariant value = results.value(QStringLiteral("shortcuts"));
    if (value.canConvert<QDBusArgument>()) {
        value.value<QDBusArgument>() >> list;
    } else if (value.canConvert<ShortcutList>()) {
        list = value.value<ShortcutList>();
    }
    return list;
}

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
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kPortalAnswerMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        log.Debug("hot keys: the desktop portal has no global shortcuts: " +
                  reply.errorMessage().toStdString());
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
    session_path_ = kPath + QStringLiteral("/session/") + sender_element_ + QLatin1Char('/') +
                    QLatin1String(kPortalSessionToken);
    const bool listening =
        bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                     SLOT(OnActivated(QDBusObjectPath, QString, qulonglong, QVariantMap))) &&
        bus_.connect(kService, kPath, kInterface, QStringLiteral("Deactivated"), this,
                     SLOT(OnDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    if (!listening) {
        log_.Warn("hot keys: cannot listen to the desktop portal's shortcuts: " +
                  bus_.lastError().message().toStdString());
    }
}

PortalHotKeys::~PortalHotKeys() {
    EndRequest();
}

void PortalHotKeys::Bind(const std::array<Shortcut, ShortcutHolds::kCount>& shortcuts) {
    if (stage_ != Stage::Offered) {
        return;
    }
    shortcuts_ = shortcuts;
    const ShortcutList list = EntriesOf(shortcuts_);
    QVariantMap options{
        {QStringLiteral("session_handle_token"), QLatin1String(kPortalSessionToken)},
        {QStringLiteral("shortcuts"), QVariant::fromValue(list)},
    };
    stage_ = Stage::CreatingSession;
    Ask(QStringLiteral("CreateSession"), {options}, QStringLiteral("orbilux_session"),
        SLOT(OnSessionCreated(uint, QVariantMap)));
}

void PortalHotKeys::Ask(const QString& method, QVariantList args, const QString& token,
                        const char* slot) {
    QVariantMap options = args.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    args.append(options);
    // Listened to before the call, so that no Response can come first; a portal that answers
    // with another request path is followed there.
    request_path_ =
        kPath + QStringLiteral("/request/") + sender_element_ + QLatin1Char('/') + token;
    request_slot_ = slot;
    bus_.connect(kService, request_path_, kRequestInterface, QStringLiteral("Response"), this,
                 slot);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(args);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kPortalAnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method, slot](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (request_slot_ != slot) {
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
                                    QStringLiteral("Response"), this, slot);
                    request_path_ = path;
                    bus_.connect(kService, request_path_, kRequestInterface,
                                 QStringLiteral("Response"), this, slot);
                }
            });
}

void PortalHotKeys::EndRequest() {
    if (request_slot_ != nullptr) {
        bus_.disconnect(kService, request_path_, kRequestInterface, QStringLiteral("Response"),
                        this, request_slot_);
    }
    request_path_.clear();
    request_slot_ = nullptr;
}

void PortalHotKeys::Refuse(const QString& what) {
    stage_ = Stage::Refused;
    {
        std::lock_guard lock(mutex_);
        refused_ = true;
    }
    log_.Warn("hot keys: the desktop portal's global shortcuts are not available (" +
              what.toStdString() + "); Shift+Alt+F6..F8 " +
              (fallback_ != nullptr ? "go through X and work only while an X window has the focus"
                                    : "do nothing"));
}

void PortalHotKeys::OnSessionCreated(uint response, const QVariantMap& results) {
    EndRequest();
    if (stage_ != Stage::CreatingSession) {
        return;
    }
    if (response != 0) {
        Refuse(QStringLiteral("CreateSession answered %1").arg(response));
        return;
    }
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    const QString path = handle.canConvert<QDBusObjectPath>()
                             ? handle.value<QDBusObjectPath>().path()
                             : handle.toString();
    if (!path.isEmpty()) {
        session_path_ = path;
    }
    BindOrList(results, false);
}

void PortalHotKeys::OnListed(uint response, const QVariantMap& results) {
    EndRequest();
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
        stage_ = Stage::Listing;
        Ask(QStringLiteral("ListShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_path_)), QVariantMap()},
            QStringLiteral("orbilux_list"), SLOT(OnListed(uint, QVariantMap)));
        return;
    }
    const ShortcutList list = EntriesOf(shortcuts_);
    stage_ = Stage::Binding;
    Ask(QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session_path_)), QVariant::fromValue(list), QString(),
         QVariantMap()},
        QStringLiteral("orbilux_bind"), SLOT(OnBound(uint, QVariantMap)));
}

void PortalHotKeys::OnBound(uint response, const QVariantMap& results) {
    EndRequest();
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
    if (session.path() != session_path_ || stage_ == Stage::Refused) {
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
    if (refused_) {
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
