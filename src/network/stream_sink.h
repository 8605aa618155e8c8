// SPDX-License-Identifier: GPL-3.0-or-later
// The common part of every network output: its entry, its state with one log line per change,
// the connect step (resolving a name, reaching olad) on a short thread of its own, and the pace of
// sending: a frame when the slots change (again `repeats` times, where the protocol wants it),
// else a keep-alive at the protocol's period.
//
// A connect step may block for as long as a resolver or a daemon likes, so nobody waits for it:
// it runs on a detached thread ("orbilux-netopen") that keeps the sink alive until it returns.
// After Abandon the sink logs nothing, changes no state and drops whatever a step still running
// brings, so its owner (and the log) may go at once.
//
// Threads: Show and AllOff come from the engine's threads (the engine mutex held); WantsConnect,
// RetryAt and StartConnect from the output clock of NetworkOutputs; Connect on the connect
// thread; SetDevice from the device checks' thread; State, Device, Status and Abandon from any
// thread. `mutex_` guards the connection (in the derived class), `state_` and the connect
// members, and is held while a state change is logged. ShowChannels, RepeatDueAt, the halves of
// AllOff and the pace members belong to one caller at a time: NetworkOutputs calls ShowChannels
// and RepeatDueAt under its own mutex, and the halves of AllOff outside it, on a sink no longer
// shown (or at exit, with its clock stopped).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "log/log.h"
#include "model/network_output.h"
#include "network/channel_fader.h"
#include "outputs/clock_wake.h"
#include "outputs/light_sink.h"

namespace orbilux {

// When a protocol sends the same look again. Receivers give up after 2.5 s without a packet.
struct SendPace {
    uint64_t keep_alive_ms = 500;  // a packet at least this often while nothing changes
    int repeats = 0;               // after a change, the same look this many more times ...
    uint64_t repeat_gap_ms = 25;   // ... at least this far apart (the helper sends them on time)
};
// sACN: a change in 3 packets 25 to 50 ms apart, then a keep-alive every 0.9 s.
inline constexpr SendPace kSacnPace{.keep_alive_ms = 900, .repeats = 2, .repeat_gap_ms = 25};
inline constexpr std::chrono::seconds kRetryPeriod{3};  // name lookups and olad, when they failed
// At exit, how long the final dark frames of outputs that send from a thread may take, in all.
inline constexpr std::chrono::milliseconds kFinalFrameWait{300};
// The copies of what ends a stream (sACN's Stream_Terminated) leave this far apart, as a change's
// copies do, so that one burst of loss does not take them all; the exit waits for them at most
// kEndingWait more.
inline constexpr std::chrono::milliseconds kEndingGap{25};
inline constexpr std::chrono::milliseconds kEndingWait{100};

// The output clock's wake (outputs/clock_wake.h): the network outputs run on that clock, and
// their connect steps tell it when they end.
using NetWake = ClockWake;

class StreamSink : public LightSink, public std::enable_shared_from_this<StreamSink> {
  public:
    using Clock = std::chrono::steady_clock;
    StreamSink(NetworkOutputConfig config, std::shared_ptr<NetWake> wake, Log& log,
               SendPace pace = {});

    const NetworkOutputConfig& Config() const { return config_; }
    std::string Name() const override;
    SinkStatus Status() const override;
    NetState State() const;
    // The interface multicast leaves by while sending; empty otherwise or when unknown.
    virtual std::string Via() const { return {}; }
    // The interface its datagrams leave by once open, unicast or multicast; empty when unknown.
    virtual std::string LeavesBy() const { return {}; }
    // Every sink that sends for this stream, this one first: one per destination of a universe
    // (UdpLightSink's universes), each with its own connect step, state and log lines; the others
    // send only what this one encodes.
    virtual std::vector<std::shared_ptr<StreamSink>> Legs() { return {shared_from_this()}; }
    // The leg of the stream's `member`-th entry (SinkParts::members).
    virtual std::shared_ptr<StreamSink> LegOf(size_t member) {
        (void)member;
        return shared_from_this();
    }
    DeviceInfo Device() const;
    // What the device check found; logged when it changed. Nothing after Abandon.
    void SetDevice(const DeviceInfo& device);

    // Whether a connect step should start now (never connected, or a retry is due, and none
    // running).
    bool WantsConnect(Clock::time_point now) const;
    // When the next connect step is due, while one is pending; none when connected or running.
    std::optional<Clock::time_point> RetryAt() const;
    // The connect step on its own detached thread. When no thread can be made (out of threads or
    // memory), it is tried again after kRetryPeriod.
    void StartConnect();
    // From now on: no log line, no state change, nothing sent by a thread of the sink.
    virtual void Abandon();

    // The channels at their levels: sent when they changed or a repeat or keep-alive is due at
    // `shown.time_ms`.
    virtual void ShowChannels(const ShownChannels& shown) = 0;
    // The frame at full levels without fading (a sink used on its own).
    void Show(const LightFrame& frame) final { ShowChannels(Unfaded(frame)); }
    // When a repeat of the last change is due (frame clock); none when none is pending.
    // A stream with a packet of its own due between cycles says when, as a repeat.
    virtual std::optional<uint64_t> RepeatDueAt() const;

    void AllOff() override;
    // AllOff in two halves, so that many outputs share one wait: the dark frame handed over (or
    // sent), then the wait for it until `deadline` where a thread sends it.
    virtual void BeginAllOff() = 0;
    virtual void FinishAllOff(Clock::time_point deadline) { (void)deadline; }
    // After BeginAllOff: the copies of what ends the stream still to send, each kEndingGap after
    // the one before (BeginAllOff sends the first), and the next of them.
    virtual int EndingsLeft() const { return 0; }
    virtual void EndAgain() {}

  protected:
    // Blocking: resolve and open, or reach the daemon. Connect thread only; sets `link_state_` to
    // Connected, or to Waiting with `retry_at_` and the state that says why not (Abandoned stays).
    virtual void Connect() = 0;
    // Takes `mutex_` held: the new state, logged when it changed; nothing after Abandon.
    void SetStateLocked(NetState state, const std::string& detail = {});
    // The line that says what the output does now, logged on a change (mutex_ held).
    void LogStatusLocked(const std::string& detail);
    // The pacing: true when `changed`, or a repeat or a keep-alive is due at `time_ms`; a true
    // answer counts as the send made (the repeats left, the time of the last send).
    bool ClaimSend(bool changed, uint64_t time_ms);

    const NetworkOutputConfig config_;
    const std::shared_ptr<NetWake> wake_;
    Log& log_;
    mutable std::mutex mutex_;
    NetState state_ = NetState::Connecting;  // guarded by mutex_
    DeviceInfo device_;                      // guarded by mutex_
    // Where the connection is: only forward to Abandoned, which is never left.
    enum class Link {
        Waiting,     // not connected; a connect step is due at `retry_at_`
        Connecting,  // a connect thread runs
        Connected,
        Abandoned,  // the owner has gone: nothing more is logged, changed or sent
    };
    Link link_state_ = Link::Waiting;  // guarded by mutex_
    Clock::time_point retry_at_{};     // guarded by mutex_

  private:
    const SendPace pace_;
    bool sent_once_ = false;
    uint64_t last_sent_ms_ = 0;
    int repeats_left_ = 0;
};

// Every sink dark with one shared wait of at most kFinalFrameWait: all dark frames handed over
// first, then the waits. `abandon`: each sink abandoned after its wait (it is no longer used).
// The copies of their endings after the first are left to the caller (EndingsLeft).
void AllOffTogether(std::span<const std::shared_ptr<StreamSink>> sinks, bool abandon);

// Names the calling thread for top, ps and the per-thread figures (at most 15 characters).
void NameThisThread(const char* name);

}  // namespace orbilux
