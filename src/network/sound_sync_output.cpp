// SPDX-License-Identifier: GPL-3.0-or-later
// Sound sync's half of its descriptor: every cycle's analysis as a WLED audio-sync packet, to the
// host or to WLED's multicast group, also in silence (receivers render each packet; a gap reads
// as the sound stopping). The payload is the frame's packets as its analyses give them; the
// stream's state (smoothed level, peak rule, gates, counter) is added as each is sent.
//
// 40 packets a second: the frame brings the analysis half a cycle earlier too (the same
// delivery's samples, kEarlierHopSamples before the cycle's). Its packet goes with the frame and
// the cycle's own kEarlierHopMs later, evenly; both wait with the frame when it is held back
// (NetworkOutputs holds a sound-sync stream kEarlierHopMs less, so that each packet goes with the
// lights of its sound; without a hold-back each leaves half a cycle after its samples' end). A
// frame without the earlier analysis (a sink shown on its own) sends its one packet, at the cycle's
// hop.
#include "network/multicast_destination.h"
#include "network/net_sinks.h"
#include "network/sound_sync_analysis.h"
#include "network/udp_light_sink.h"

#include "model/net_protocol.h"

#include <algorithm>
#include <string>
#include <vector>

namespace orbilux {
namespace {

class SoundSyncEncoder final : public UdpEncoder {
  public:
    explicit SoundSyncEncoder(const NetworkOutputConfig& c) : config_(c) {}

    Destination Where() const override {
        // WLED's group, as the descriptor names it for the status.
        return HostOrGroup(config_, FindKey(kSoundSyncProtocol, kHostKey)->empty_means);
    }
    bool EveryCycle() const override { return true; }
    bool WantsEarlierAnalysis() const override { return true; }
    // The earlier analysis's packet (when the frame has it), then the cycle's.
    void Payload(const ShownChannels& shown, std::vector<uint8_t>& payload) const override {
        // No analysis: the dark frame at exit, silence.
        static const AnalysisView kSilence;
        const AnalysisView& a = shown.analysis != nullptr ? *shown.analysis : kSilence;
        payload.clear();
        if (!a.earlier_spectrum.empty()) {
            const SoundSyncPacket earlier = EncodeSoundSync(SoundOfEarlier(a));
            payload.assign(earlier.begin(), earlier.end());
        }
        const SoundSyncPacket p = EncodeSoundSync(SoundOfCycle(a));
        payload.insert(payload.end(), p.begin(), p.end());
    }
    void Encode(std::span<const uint8_t> payload, Datagrams& out) override {
        const bool two = payload.size() >= 2 * kSoundSyncPacketSize;
        stream_.SetHop(two ? kEarlierHopMs : kCycleHopMs);
        out.resize(1);
        Next(payload.first(std::min(payload.size(), kSoundSyncPacketSize)), out[0]);
        between_.clear();
        if (two) {
            Next(payload.subspan(kSoundSyncPacketSize, kSoundSyncPacketSize), between_);
        }
    }
    bool HasBetween() const override { return !between_.empty(); }
    void TakeBetween(Datagrams& out) override {
        out.resize(1);
        out[0].swap(between_);
        between_.clear();
    }

  private:
    // The packet after `analysis` (a packet's bytes) in the stream.
    void Next(std::span<const uint8_t> analysis, std::vector<uint8_t>& out) {
        SoundSyncPacket fields{};
        std::copy_n(analysis.begin(), std::min(analysis.size(), fields.size()), fields.begin());
        const SoundSyncPacket p = EncodeSoundSync(stream_.Next(DecodeSoundSync(fields)));
        out.assign(p.begin(), p.end());
    }

    const NetworkOutputConfig config_;
    SoundSyncStream stream_;
    std::vector<uint8_t> between_;  // the cycle's own packet, sent kEarlierHopMs after the first
};

// The same packets to each of the entry's Targets by unicast: one sink a target, run as one
// output. Its state is the first target's that does not send (else sending); its connect step
// opens those not open yet. The targets' own log lines stay unwritten: this output logs for all.
//
// Threads: as StreamSink; the targets are the caller's of each call, as this sink is.
class SoundSyncToTargets final : public StreamSink {
  public:
    SoundSyncToTargets(const NetworkOutputConfig& c, const std::vector<std::string>& targets,
                       const SinkParts& p)
        : StreamSink(c, p.wake, p.log) {
        for (const std::string& host : targets) {
            NetworkOutputConfig one = c;
            one.host = host;
            SetKeyText(one, kTargetsKey, "");
            targets_.push_back(
                std::make_shared<UdpLightSink>(one, std::make_unique<SoundSyncEncoder>(one),
                                               p.network, p.sockets, p.wake, quiet_));
        }
    }

    std::string Name() const override {
        std::string name(ProtocolText(config_.protocol));
        for (size_t i = 0; i < targets_.size(); ++i) {
            name += (i == 0 ? " " : ", ") + targets_[i]->Config().host;
        }
        return name + ':' + std::to_string(config_.port);
    }
    bool WantsEarlierAnalysis() const override { return true; }

    void ShowChannels(const ShownChannels& shown) override {
        for (const auto& t : targets_) {
            t->ShowChannels(shown);
        }
        std::lock_guard lock(mutex_);
        if (link_state_ == Link::Connected) {
            TakeTargetsStateLocked();
        }
    }
    std::optional<uint64_t> RepeatDueAt() const override {
        std::optional<uint64_t> due;
        for (const auto& t : targets_) {
            if (const auto at = t->RepeatDueAt()) {
                due = due ? std::min(*due, *at) : *at;
            }
        }
        return due;
    }
    void BeginAllOff() override {
        for (const auto& t : targets_) {
            t->BeginAllOff();
        }
    }
    void FinishAllOff(Clock::time_point deadline) override {
        for (const auto& t : targets_) {
            t->FinishAllOff(deadline);
        }
    }
    void Abandon() override {
        for (const auto& t : targets_) {
            t->Abandon();
        }
        StreamSink::Abandon();
    }

  protected:
    void Connect() override {
        for (const auto& t : targets_) {
            if (t->RetryAt()) {  // not open yet, or its last try failed
                t->ConnectHere();
            }
        }
        std::lock_guard lock(mutex_);
        if (link_state_ == Link::Abandoned) {
            return;
        }
        const bool all = std::none_of(targets_.begin(), targets_.end(),
                                      [](const auto& t) { return t->RetryAt().has_value(); });
        link_state_ = all ? Link::Connected : Link::Waiting;
        if (!all) {
            retry_at_ = wake_->Now() + kRetryPeriod;
        }
        TakeTargetsStateLocked();
    }

  private:
    // Takes mutex_ held.
    void TakeTargetsStateLocked() {
        for (const auto& t : targets_) {
            if (const NetState s = t->State(); s != NetState::Sending) {
                SetStateLocked(s, t->Config().host);
                return;
            }
        }
        SetStateLocked(NetState::Sending);
    }

    Log quiet_{LogLevel::Warn, [](std::string_view) {}};  // before the targets, which use it
    std::vector<std::shared_ptr<UdpLightSink>> targets_;
};

}  // namespace

std::shared_ptr<StreamSink> MakeSoundSyncSink(const NetworkOutputConfig& c, const SinkParts& p) {
    const std::vector<std::string> targets = TargetList(KeyText(c, kTargetsKey));
    if (!targets.empty()) {
        return std::make_shared<SoundSyncToTargets>(c, targets, p);
    }
    return std::make_shared<UdpLightSink>(c, std::make_unique<SoundSyncEncoder>(c), p.network,
                                          p.sockets, p.wake, p.log);
}

}  // namespace orbilux
