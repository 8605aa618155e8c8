// SPDX-License-Identifier: GPL-3.0-or-later
// KeyState through the desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts),
// for a Wayland session, where X sees only the keys typed into X windows. One session with the
// fixed handle token "orbilux", so the desktop keeps the user's own binding from run to run and
// lists the program once. The shortcuts go into CreateSession's options too (Plasma 5.27 takes
// them from there, and opens its settings on BindShortcuts); BindShortcuts is called only when
// neither the session's reply nor ListShortcuts has them all.
//
// Should the portal or the user refuse the shortcuts, the keys come from `fallback` (the X hot
// keys, which see only X windows), as without the portal; until then its events are taken in
// every cycle and dropped, so that they neither pile up nor step a second time.
//
// A shortcut is seen as Shift+Alt with its function key (next preset F6, next mode F7, next
// effect F8), so the cycle reads it as it reads the X hot keys; ShortcutHolds makes a press
// count once and a hold count in every cycle.
//
// Threads: the object lives on the user-interface thread; the portal's replies and signals
// arrive there through the event loop, and Bind is called there. The worker calls BeginCycle
// and IsDown, and only it uses the fallback. `mutex_` guards `refused_`, `holds_` and `cycle_`;
// every other member belongs to the user-interface thread.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "hotkeys/shortcut_holds.h"
#include "log/log.h"
#include "seams/key_state.h"

namespace orbilux {

// How long the portal may take to say whether it offers global shortcuts, in milliseconds (a
// portal started on demand by the bus answers within this).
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
    // One run's way with the portal, only forward.
    enum class Stage { Offered, CreatingSession, Listing, Binding, Bound, Refused };

    // Null when the session bus has no portal that offers global shortcuts. Needs the
    // QCoreApplication. `fallback` (may be null) must outlive the object.
    [[nodiscard]] static std::unique_ptr<PortalHotKeys> Connect(Log& log, KeyState* fallback);
    ~PortalHotKeys() override;
    PortalHotKeys(const PortalHotKeys&) = delete;
    PortalHotKeys& operator=(const PortalHotKeys&) = delete;

    // Once, from the Offered stage: next preset, next mode, next effect, in that order.
    void Bind(const std::array<Shortcut, ShortcutHolds::kCount>& shortcuts);
    Stage CurrentStage() const { return stage_; }

    void BeginCycle() override;
    bool IsDown(HotKey key) override;

  private slots:
    void OnSessionCreated(uint response, const QVariantMap& results);
    void OnListed(uint response, const QVariantMap& results);
    void OnBound(uint response, const QVariantMap& results);
    void OnActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
    void OnDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                       const QVariantMap& options);

  private:
    PortalHotKeys(QDBusConnection bus, Log& log, KeyState* fallback);
    // Calls `method`; its Response goes to `slot`. `args` end with the options, which get the
    // request's handle token.
    void Ask(const QString& method, QVariantList args, const QString& token, const char* slot);
    void EndRequest();
    // A refusal of the portal or the user: logged once, and no shortcut ever counts.
    void Refuse(const QString& what);
    void BindOrList(const QVariantMap& results, bool listed);
    void Bound(const QVariantMap& results);
    // Index of a shortcut id, or kCount for another.
    size_t IndexOf(const QString& id) const;

    QDBusConnection bus_;
    Log& log_;
    KeyState* fallback_;
    Stage stage_ = Stage::Offered;
    QString sender_element_;  // our unique bus name as the portal's object paths write it
    QString session_path_;
    QString request_path_;  // the request whose Response is awaited, or empty
    const char* request_slot_ = nullptr;
    std::array<Shortcut, ShortcutHolds::kCount> shortcuts_{};

    std::mutex mutex_;
    bool refused_ = false;           // guarded by mutex_: the keys come from the fallback
    ShortcutHolds holds_;            // guarded by mutex_
    ShortcutHolds::Counts cycle_{};  // guarded by mutex_: what counts in this cycle
};

}  // namespace orbilux
