// An output to a universe of OLA's daemon on this machine, which passes it on to any DMX
// interface it drives. The client writes to a stream socket, which blocks when olad stalls, so
// Show only hands over the newest slots and a thread of the sink's own ("orbilux-ola") sends
// them; slots it could not send before newer ones came are dropped. That thread sleeps until
// there is something to send. Without a daemon the status says so and the connect step is
// retried every few seconds.
//
// Threads: as NetworkLightSink; the sender thread runs from the first connection until Abandon
// (and past it while a send is stuck), keeping the sink alive. `mutex_` also guards
// `connection_`, the handed-over slots and the send counts; `work_` wakes the sender, `sent_`
// the final all-off.
#pragma once

#include <condition_variable>
#include <memory>

#include "network/light_slots.h"
#include "network/network_light_sink.h"
#include "seams/dmx_daemon.h"

namespace orbilux {

class OlaLightSink final : public NetworkLightSink {
  public:
    OlaLightSink(NetworkOutputConfig config, std::shared_ptr<DmxDaemon> daemon,
                 std::shared_ptr<NetWake> wake, Log& log);

    void Show(const LightFrame& frame) override;
    void BeginAllOff() override;
    void FinishAllOff(Clock::time_point deadline) override;
    void Abandon() override;

  protected:
    void Connect() override;

  private:
    void HandOver(const DmxUniverse& slots);  // takes mutex_
    void SendLoop();

    const std::shared_ptr<DmxDaemon> daemon_;
    std::unique_ptr<DmxConnection> connection_;  // guarded by mutex_; the sender's while it sends
    bool sender_started_ = false;                // guarded by mutex_
    DmxUniverse handed_{};                       // guarded by mutex_: the newest slots
    uint64_t handed_count_ = 0;                  // guarded by mutex_
    uint64_t taken_count_ = 0;                   // guarded by mutex_: handed_count_ when taken
    uint64_t sent_count_ = 0;                    // guarded by mutex_: taken_count_ once sent
    std::condition_variable work_;
    std::condition_variable sent_;
    DmxUniverse last_{};  // engine thread only
};

}  // namespace orbilux
