// SPDX-License-Identifier: GPL-3.0-or-later
// KeyState through the desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts),
// for a Wayland session, where X sees only the keys typed into X windows. One session with the
// fixed handle token "orbilux", so the desktop keeps the user's own binding from run to run and
// lists the program once. The shortcuts go into CreateSession's options too (Plasma 5.27 takes
// them from there, and opens its settings on BindShortcuts); BindShortcuts is called only when
// neither the session's reply nor ListShortcuts has them all.
//
// Should the portal or the user refuse the shortcuts, or a request go unanswered for
// kPortalAnswerMs, the keys come from `fallback` (the X hot keys, which see only X windows), as
// without the portal; so also while the portal is being asked whether it offers them (the start
// does not wait on it) and while it is gone. Between the offer and a refusal the fallback's
// events are taken in every cycle and dropped, so that they neither pile up nor step a second
// time. The portal's bus name is watched: when a portal comes back, the session is made again.
// Each change of path is logged once; a value of a type other than the interface's is logged
// once and read as no answer.
//
// A shortcut is seen as Shift+Alt with its function key (next preset F6, next mode F7, next
// effect F8), so the cycle reads it as it reads the X hot keys; ShortcutHolds makes a press
// count once and a hold count in every cycle.
//
// Threads: the object lives on the user-interface thread; the portal's replies and signals
// arrive there through the event loop, and Bind is called there. The worker calls BeginCycle
// and IsDown, and only it uses the fallback. `mutex_` guards `fallback_keys_`, `holds_` and
// `cycle_`; every other member belongs to the user-interface thread.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "hotkeys/shortcut_holds.h"
#include "log/log.h"
#include "seams/key_state.h"

namespace orbilux {

namespace portal {
struct ShortcutEntry;
using ShortcutList = QList<ShortcutEntry>;
}  // namespace portal

// How long the portal may take to answer a call or a request, in milliseconds (a portal started
// on demand by the bus answers within this).
inline constexpr int kPortalAnswerMs = 5000;

// The session's fixed handle token.
inline constexpr char kPortalSessionToken[] = "orbilux";

class PortalHotKeys final : public QObject, public KeyState {
    Q_OBJECT
  public:
    struct Shortcut {
        std::string id;           // "next-mode"
        std::string description;  // CP1251, as the language file has it
        std::string trigger;      // preferred, as the desktop's shortcut format writes it
    };
    // One portal's way, only forward; a portal that comes back starts again at Checking.
    enum class Stage {
        Checking,         // asked whether it offers global shortcuts
        Offered,          // it does: waiting for Bind
        CreatingSession,  // the requests, each answered by a Response
        Listing,
        Binding,
        Bound,
        Refused,  // no offer, an error, a refusal or no Response: the fallback's keys
        Gone,     // the portal left the bus: the fallback's keys until it returns
    };

    // Null without a session bus. Asks the portal without waiting for it; the hot keys' path is
    // logged when it answers. Needs the QCoreApplication. `fallback` (may be null) must outlive
    // the object.
    [[nodiscard]] static std::unique_ptr<PortalHotKeys> Connect(Log& log, KeyState* fallback);
    ~PortalHotKeys() override;
    PortalHotKeys(const PortalHotKeys&) = delete;
    PortalHotKeys& operator=(const PortalHotKeys&) = delete;

    // Once: next preset, next mode, next effect, in that order. Before the portal's offer is
    // known, the session is made when it comes.
    void Bind(const std::array<Shortcut, ShortcutHolds::kCount>& shortcuts);
    Stage CurrentStage() const { return stage_; }

    void BeginCycle() override;
    bool IsDown(HotKey key) override;

  private slots:
    // Any Response on the awaited request path, whatever its signature.
    void OnResponse(const QDBusMessage& message);
    void OnActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
    void OnDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                       const QVariantMap& options);

  private:
    PortalHotKeys(QDBusConnection bus, Log& log, KeyState* fallback);
    void Check();
    void OnChecked(const QDBusMessage& reply);
    void CreateSession();
    // Calls `method` in `stage`; its Response goes to OnResponse. `args` end with the options,
    // which get the request's handle token.
    void Ask(Stage stage, const QString& method, QVariantList args, const QString& token);
    void EndRequest();
    // A refusal of the portal or the user: logged once; the fallback's keys count until a
    // portal comes back.
    void Refuse(const QString& what);
    void OnPortalGone();
    void OnPortalBack();
    void UseFallback(bool use);
    void OnSessionCreated(uint response, const QVariantMap& results);
    void OnListed(uint response, const QVariantMap& results);
    void OnBound(uint response, const QVariantMap& results);
    void BindOrList(const QVariantMap& results, bool listed);
    void Bound(const QVariantMap& results);
    // The shortcuts in a Response's results; none when they are missing or of another type.
    portal::ShortcutList ListIn(const QVariantMap& results);
    // A value of the wrong type: logged once in the run.
    void WrongType(const QString& what, const QString& signature);
    // Index of a shortcut id, or kCount for another.
    size_t IndexOf(const QString& id) const;

    QDBusConnection bus_;
    Log& log_;
    KeyState* fallback_;
    Stage stage_ = Stage::Checking;
    bool bind_wanted_ = false;  // Bind was called: make the session once it is offered
    bool told_wrong_type_ = false;
    bool portal_left_ = false;  // logged the portal's end; its return is logged once too
    QTimer answer_timer_;       // a request unanswered for kPortalAnswerMs is a refusal
    QString sender_element_;    // our unique bus name as the portal's object paths write it
    QString session_path_;
    QString request_path_;                   // the request whose Response is awaited, or empty
    Stage request_stage_ = Stage::Checking;  // the stage that awaits its Response
    std::array<Shortcut, ShortcutHolds::kCount> shortcuts_{};

    std::mutex mutex_;
    bool fallback_keys_ = true;      // guarded by mutex_: the keys come from the fallback
    ShortcutHolds holds_;            // guarded by mutex_
    ShortcutHolds::Counts cycle_{};  // guarded by mutex_: what counts in this cycle
};

}  // namespace orbilux
