// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/network_status_text.h"

#include <QStringList>

#include "log/terminal_text.h"
#include "model/net_protocol.h"
#include "model/network_status_words.h"
#include "model/problem_text.h"
#include "qt/qt_text.h"

namespace orbilux {

QString NetworkText(const NetworkTexts& texts, std::string_view key) {
    return texts ? FromCp1251(texts(key)) : QString::fromLatin1(key.data(), key.size());
}

QString ProblemText(ConfigProblem problem, const NetworkOutputConfig& config,
                    const NetworkTexts& texts) {
    if (problem == ConfigProblem::None) {
        return QString();
    }
    QString s = NetworkText(texts, problem.Key());
    if (const auto range = ProblemRange(problem, config)) {
        s += QLatin1Char(' ') + NetworkText(texts, "ac107").arg(range->first).arg(range->second);
    }
    return s;
}

QString DeviceText(const std::string& text) {
    return QString::fromUtf8(TerminalSafe(text));
}

QString NetworkStatusText(const NetworkOutputReport& r, const NetworkTexts& texts) {
    QString s;
    for (const StatusPart& part : StatusParts(r)) {
        QStringList args;
        for (const StatusArg& a : part.args) {
            args << (a.from_device ? DeviceText(a.text) : QString::fromStdString(a.text));
        }
        QString phrase = NetworkText(texts, part.phrase.key);
        // One pass, so that a device's name holding "%2" stays as it is.
        if (args.size() == 1) {
            phrase = phrase.arg(args[0]);
        } else if (args.size() == 2) {
            phrase = phrase.arg(args[0], args[1]);
        } else if (args.size() == 3) {
            phrase = phrase.arg(args[0], args[1], args[2]);
        }
        s += QString::fromLatin1(part.joiner.data(), static_cast<qsizetype>(part.joiner.size())) +
             phrase;
    }
    if (r.state == NetState::Sending && r.device.answer == DeviceInfo::Answer::NotAsked &&
        !r.via.empty()) {
        // Multicast names the interface it leaves by ("sending on eth1").
        s = NetworkText(texts, "ac137") + QLatin1Char(' ') + QString::fromStdString(r.via);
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
