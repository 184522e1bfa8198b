/*
 * Composes the status page's rows from the controller's surface, the device facts and the text
 * catalogue. The rows are built afresh on every read, so this class keeps just the battery level
 * and its connection. Both row lists stay empty until ready() holds, while the health and detail
 * getters test the surface alone. readBattery() must run before the battery row can show a level;
 * from then on takeBattery() stores each report and emits changed().
 */
#include "status_view.h"

#include "controller/session_log_clock.h"
#include "screen_texts.h"

#include <cmath>

namespace somvale {

StatusView::StatusView(QObject* parent)
    : ScreenView(parent) {}

void StatusView::readBattery() {
    DeviceInfo* device = facts() ? facts()->device() : nullptr;
    if (!device)
        return;
    // Connects once: a page that appears again reads the level anew but does not receive each
    // report twice.
    if (!m_batteryConnection)
        m_batteryConnection =
            connect(device, &DeviceInfo::batteryLevelChanged, this, &StatusView::takeBattery);
    // The signal tells of later changes only, so the current level is fetched here.
    takeBattery();
}

void StatusView::takeBattery() {
    DeviceInfo* device = facts() ? facts()->device() : nullptr;
    const float level = device ? device->batteryLevel() : -1.0f;
    // -1 stands for no level. A missing device, a NaN and an infinity all end there, so m_battery
    // is always finite.
    m_battery = std::isfinite(level) ? static_cast<double>(level) : -1.0;
    Q_EMIT changed();
}

QStringList StatusView::upperRows() const {
    if (!ready())
        return {};
    // The ready() test above has to come before these dereferences. Info, device and permissions
    // may each still be null and are tested row by row.
    const GuardSurface& s = *surface();
    const L10n t = text();
    const InfoDictionary* info = facts()->info();
    DeviceInfo* device = facts()->device();
    Permissions* permissions = facts()->permissions();
    const auto health = s.health();
    return {
        t.pair(t.rowVersion(), info ? t.appVersionLabel(*info) : QString()),
        t.pair(t.rowPhase(), s.headline()),
        t.pair(t.rowFill(), t.fillName(s.fillMode())),
        t.pair(t.rowTorch(), s.torchHardwareOn() ? t.torchText(s.torchStatus()) : t.torchOffNow()),
        t.pair(t.rowCamera(), permissions
                                  ? ScreenTexts::cameraAccess(t, permissions->status(CaptureMedia::camera))
                                  : t.valueUnknown()),
        t.pair(t.rowDevice(), device
                                  ? ScreenTexts::deviceLine(t, device->model(),
                                                            ScreenTexts::systemText(facts()->systemName(),
                                                                                    device->systemVersion()))
                                  : t.valueUnknown()),
        t.pair(t.rowBattery(), ScreenTexts::batteryLine(t, m_battery)),
        t.pair(t.rowHealth(),
               ScreenTexts::healthValue(t, health ? std::optional(health->score) : std::nullopt)),
    };
}

bool StatusView::showsHealthReason() const {
    return surface() && surface()->health().has_value();
}

QString StatusView::healthReason() const {
    // One reading serves both the test and the wording.
    const auto health = surface() ? surface()->health() : std::nullopt;
    // Worded here, so that it follows a language switch.
    return health ? HealthMath::reason(*health, text().language()) : QString();
}

QStringList StatusView::lowerRows() const {
    if (!ready())
        return {};
    const GuardSurface& s = *surface();
    const L10n t = text();
    // Decides three rows together: without a readout the result, time and latency all read as
    // unknown, whatever displayResult() holds.
    const auto readout = s.lastReadout();
    const QString snore = s.snoreHint();
    QStringList rows{
        t.pair(t.rowInterval(), ScreenTexts::secondsValue(s.intervalSeconds())),
        t.pair(t.rowLastResult(), readout ? s.displayResult() : t.valueUnknown()),
        t.pair(t.rowCaptureTime(),
               readout ? SessionLogClock::precise(readout->capturedAt) : t.valueUnknown()),
        t.pair(t.rowLatency(), readout ? t.latencyValue(*readout) : t.valueUnknown()),
        t.pair(t.rowSnore(), snore.isEmpty() ? t.valueUnknown() : snore),
        t.pair(t.rowKey(), ScreenTexts::keyRow(t, s.usesRelay(), s.hasMinimaxKey())),
        t.pair(t.rowSoundOutput(), t.soundOutputValue(s.soundOutput())),
    };
    // Why the key, the secrets file or an address is not used, only while something is not.
    if (const auto problem = s.cloudProblem())
        rows.append(t.pair(t.rowCloudProblem(), *problem));
    // Seven rows, or eight with a cloud problem, which comes last.
    return rows;
}

QString StatusView::detail() const {
    return surface() ? surface()->detail() : QString();
}

} // namespace somvale
