// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/network_status_text.h"

#include <optional>
#include <utility>

#include "log/terminal_text.h"
#include "model/channels.h"
#include "model/net_protocol.h"
#include "qt/qt_text.h"

namespace orbilux {
namespace {

constexpr int kRgbSlots = 3;  // DMX slots an rgb channel takes

// The range within which the value that `problem` is about can run, for `config`'s protocol.
std::optional<std::pair<int, int>> RangeOf(ConfigProblem problem,
                                           const NetworkOutputConfig& config) {
    const NetProtocolSpec& spec = SpecOf(config.protocol);
    if (problem == ConfigProblem::ChannelsDoNotFit) {
        const int width = config.layout == SlotLayout::Rgb ? kRgbSlots : 1;
        return std::pair{1, static_cast<int>(kDmxSlots) - kChannelCount * width + 1};
    }
    for (const NetKeyUse& use : spec.keys) {
        if (use.key->kind == KeyKind::Number && use.key->out_of_range == problem) {
            return std::pair{use.min, use.max};
        }
    }
    return std::nullopt;
}

}  // namespace

QString NetworkText(const NetworkTexts& texts, std::string_view key) {
    return texts ? FromCp1251(texts(key)) : QString::fromLatin1(key.data(), key.size());
}

const char* NetStateKey(NetState s) {
    switch (s) {
        case NetState::Sending:
            return "ac77";
        case NetState::NoRoute:
            return "ac78";
        case NetState::HostNotFound:
            return "ac79";
        case NetState::NoDaemon:
            return "ac80";
        case NetState::Disabled:
            return "ac81";
        case NetState::Connecting:
            return "ac82";
        case NetState::SendFailed:
            return "ac83";
        case NetState::Invalid:
            return "ac84";
        case NetState::NothingListens:
            return "ac138";
        case NetState::HostDown:
            return "ac139";
        case NetState::Broadcast:
            return "ac140";
    }
    return "ac84";
}

const char* NetProblemKey(ConfigProblem p) {
    switch (p) {
        case ConfigProblem::UnknownProtocol:
            return "ac85";
        case ConfigProblem::UnknownLayout:
            return "ac86";
        case ConfigProblem::PortOutOfRange:
            return "ac87";
        case ConfigProblem::UniverseOutOfRange:
            return "ac88";
        case ConfigProblem::StartOutOfRange:
            return "ac89";
        case ConfigProblem::ChannelsDoNotFit:
            return "ac90";
        case ConfigProblem::PixelsOutOfRange:
            return "ac91";
        case ConfigProblem::HostMissing:
            return "ac92";
        case ConfigProblem::TooManyOutputs:
            return "ac96";
        case ConfigProblem::TooManyLeds:
            return "ac97";
        case ConfigProblem::TtlOutOfRange:
            return "ac135";
        case ConfigProblem::PriorityOutOfRange:
            return "ac136";
        case ConfigProblem::OverlapsOutput:
            return "ac134";
        case ConfigProblem::None:
            break;
    }
    return nullptr;
}

QString ProblemText(ConfigProblem problem, const NetworkOutputConfig& config,
                    const NetworkTexts& texts) {
    const char* key = NetProblemKey(problem);
    if (key == nullptr) {
        return QString();
    }
    QString s = NetworkText(texts, key);
    if (const auto range = RangeOf(problem, config)) {
        s += QLatin1Char(' ') + NetworkText(texts, "ac107").arg(range->first).arg(range->second);
    }
    return s;
}

QString DeviceText(const std::string& text) {
    // First strong isolate ... pop directional isolate: a right-to-left name stays within itself
    // and leaves the order of the program's text around it alone.
    return QChar(0x2068) + QString::fromUtf8(TerminalSafe(CutOutsideText(text))) + QChar(0x2069);
}

QString NetworkStatusText(const NetworkOutputReport& r, const NetworkTexts& texts) {
    const DeviceInfo& d = r.device;
    QString s = NetworkText(texts, NetStateKey(r.state));
    if (r.state == NetState::NothingListens) {
        s = s.arg(r.config.port);
    } else if (r.state == NetState::Sending && d.answer == DeviceInfo::Answer::NotAsked &&
               !r.via.empty()) {
        // Multicast names the interface it leaves by ("sending on eth1").
        s = NetworkText(texts, "ac137") + QLatin1Char(' ') + QString::fromStdString(r.via);
    } else if (r.state == NetState::Sending && d.answer == DeviceInfo::Answer::NoAnswer) {
        s = NetworkText(texts, "ac144");
    } else if (r.state == NetState::Sending && d.answer == DeviceInfo::Answer::Answered) {
        if (!d.wled) {
            s = NetworkText(texts, "ac143").arg(DeviceText(d.name));
        } else {
            s = NetworkText(texts, "ac141")
                    .arg(DeviceText(d.name), DeviceText(d.version))
                    .arg(d.leds);
            if (LedCountDiffers(r.config, d)) {
                s += QStringLiteral("; ") +
                     NetworkText(texts, "ac142").arg(d.leds).arg(LitOnStrip(r.config, d));
            }
        }
    }
    const QString problem = ProblemText(r.problem, r.config, texts);
    if (!problem.isEmpty()) {
        s += QStringLiteral(": ") + problem;
    }
    if (r.overlaps != 0) {
        s += QStringLiteral(" %1").arg(r.overlaps);  // "overlaps output 2"
    }
    const NetKeyUse* host = FindKey(SpecOf(r.config.protocol), kHostKey);
    if (host != nullptr && !host->empty_means.empty() && r.config.host.empty()) {
        s += QStringLiteral(" (") + NetworkText(texts, "ac104") + QStringLiteral(" ") +
             FromCp1251(std::string(host->empty_means)) + QStringLiteral(")");
    }
    return s;
}

QString NetworkTrayLine(const std::vector<NetworkOutputReport>& reports,
                        const NetworkTexts& texts) {
    int sending = 0;
    int enabled = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        const NetworkOutputReport& r = reports[i];
        if (r.state == NetState::Disabled) {
            continue;
        }
        ++enabled;
        if (r.state == NetState::Sending) {
            ++sending;
        } else if (r.state != NetState::Connecting) {
            return NetworkText(texts, "ac106").arg(i + 1).arg(NetworkStatusText(r, texts));
        }
    }
    return enabled == 0 ? QString() : NetworkText(texts, "ac105").arg(sending);
}

}  // namespace orbilux
