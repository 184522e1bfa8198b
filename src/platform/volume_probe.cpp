/*
 * Runs `pactl` once per call and turns its text output into a fraction of full volume.
 * outputVolume handles the process and passes the raw bytes to parseSinkVolume, which keeps no
 * data between calls. A missing program, a timeout, a bad exit or unknown text gives an empty
 * result, which callers can tell from a real volume of 0.
 */
#include "volume_probe.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>

#include <algorithm>

namespace somvale {

namespace {
constexpr int pactlTimeoutMs = 500;
}

std::optional<float> PulseVolumeProbe::outputVolume() {
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (pactl.isEmpty())
        return std::nullopt;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The parser looks for the English label "Volume:", which a translated output would not
    // contain.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(pactl, {QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@")});
    if (!process.waitForFinished(pactlTimeoutMs)) {
        process.kill();
        // Lets the killed process end before `process` is destroyed; this path can therefore block
        // for about twice the timeout.
        process.waitForFinished(pactlTimeoutMs);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return parseSinkVolume(process.readAllStandardOutput());
}

std::optional<float> PulseVolumeProbe::parseSinkVolume(const QByteArray& output) {
    // "Volume: front-left: 39321 /  60% / -13.31 dB,   front-right: 39321 /  60% / -13.31 dB"
    static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    const QString text = QString::fromUtf8(output);
    const qsizetype volumeAt = text.indexOf(QLatin1String("Volume:"));
    if (volumeAt < 0)
        return std::nullopt;
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), volumeAt);
    // Only this one line is searched, so percentages on later lines do not count.
    const QString line = text.mid(volumeAt, lineEnd < 0 ? -1 : lineEnd - volumeAt);
    std::optional<int> loudest;
    for (auto it = percent.globalMatch(line); it.hasNext();) {
        bool ok = false;
        const int value = it.next().captured(1).toInt(&ok);
        // A number too large for int is skipped.
        if (ok)
            loudest = std::max(loudest.value_or(0), value);
    }
    if (!loudest)
        return std::nullopt;
    return std::min(1.0f, static_cast<float>(*loudest) / 100.0f);
}

} // namespace somvale
