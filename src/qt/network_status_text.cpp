#include "qt/network_status_text.h"

namespace orbilux {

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
        case ConfigProblem::None:
            break;
    }
    return nullptr;
}

QString DeviceText(const std::string& text) {
    return QString::fromUtf8(PrintableText(text));
}

QString NetworkStatusText(const NetworkOutputReport& r, const TextByKey& text) {
    const DeviceInfo& d = r.device;
    QString s = text(NetStateKey(r.state));
    if (r.state == NetState::NothingListens) {
        s = s.arg(r.config.port);
    } else if (r.state == NetState::Sending && d.answer == DeviceInfo::Answer::NoAnswer) {
        s = text("ac144");
    } else if (r.state == NetState::Sending && d.answer == DeviceInfo::Answer::Answered) {
        if (!d.wled) {
            s = text("ac143").arg(DeviceText(d.name));
        } else {
            s = text("ac141").arg(DeviceText(d.name), DeviceText(d.version)).arg(d.leds);
            if (LedCountDiffers(r.config, d)) {
                s += QStringLiteral("; ") + text("ac142").arg(d.leds).arg(LitOnStrip(r.config, d));
            }
        }
    }
    if (const char* problem = NetProblemKey(r.problem)) {
        s += QStringLiteral(": ") + text(problem);
    }
    return s;
}

}  // namespace orbilux
