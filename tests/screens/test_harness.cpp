/*
 * Keeps in memory the data the screens would otherwise take from the machine, and puts one
 * ScreenFacts over it. The constructor fills the sources first, because ScreenFacts takes them by
 * move, and ends with reset(). Archive and events go out through callbacks that count their calls,
 * so a test can tell whether a screen really read them. The setters change only the stored data.
 */
#include "test_harness.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QTimeZone>

namespace somvale::test {

TestHarness::TestHarness(QObject* parent)
    : QObject(parent) {
    m_info.set(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.3"));
    m_info.set(QStringLiteral("CFBundleVersion"), QStringLiteral("27"));
    ScreenFacts::Sources sources;
    sources.info = &m_info;
    sources.device = &m_device;
    sources.permissions = &m_permissions;
    sources.systemName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    sources.images = m_images;
    // Returns the list as it stands at the call, so a later setArchive() shows up at the next read
    // and not before.
    sources.listArchive = [this] {
        ++m_archiveReads;
        Q_EMIT readsChanged();
        return m_archive;
    };
    sources.readEvents = [this] {
        ++m_eventReads;
        Q_EMIT readsChanged();
        return m_events;
    };
    sources.eventFile = QStringLiteral("~/.local/share/Somvale/MaskFrames/night-events.jsonl");
    sources.secretsFile = QStringLiteral("~/.config/Somvale/secrets.json");
    m_facts = new ScreenFacts(std::move(sources), this);
    reset();
}

void TestHarness::reset() {
    m_archive.clear();
    m_events.clear();
    m_archiveReads = 0;
    m_eventReads = 0;
    m_device.deviceModel = QStringLiteral("Test Board");
    m_device.version = QStringLiteral("12");
    // A negative level stands for an unknown battery.
    m_device.setBatteryLevel(-1);
    m_permissions.set(CaptureMedia::camera, PermissionStatus::authorized);
    Q_EMIT readsChanged();
}

void TestHarness::setBattery(double level) {
    m_device.setBatteryLevel(static_cast<float>(level));
}

void TestHarness::setCameraStatus(int status) {
    m_permissions.set(CaptureMedia::camera, static_cast<PermissionStatus>(status));
}

void TestHarness::setArchive(int count) {
    m_archive.clear();
    const QDateTime base(QDate(2026, 1, 2), QTime(23, 5, 9, 870), QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        ArchiveItem item;
        item.id = QStringLiteral("frame-%1").arg(i);
        // Each frame is a minute older than the one before: 23:05:09.870, then 23:04:09.870.
        item.capturedAt = Moment::fromDateTime(base.addSecs(-60 * i));
        item.result = i % 3 == 0 ? QStringLiteral("面罩正常") : archiveFallbackResult.toString();
        // Frame 0 gets 850 ms and frame 2 gets 650 ms; odd frames keep no latency.
        if (i % 2 == 0)
            item.latencyMs = 850 - i * 100;
        // A single frame stays decodable, so setArchive(1) gives one good picture.
        if (i == count - 1 && count > 1) {
            item.jpeg = QByteArray("not a picture");
        } else {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 47) % 360, 120, 200));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG");
            item.jpeg = bytes;
        }
        m_archive.append(item);
    }
}

void TestHarness::setEvents(int count) {
    m_events.clear();
    for (int i = 0; i < count; ++i) {
        NightEventSummary summary;
        summary.id = QStringLiteral("%1-t").arg(i);
        // Seconds wrap after 59, so row 60 repeats the time of row 0; the ids still differ.
        summary.time = QStringLiteral("2026-01-02T23:05:%1.870+08:00").arg(i % 60, 2, 10, QLatin1Char('0'));
        summary.text = QStringLiteral("cycle · MASK_ON · 面罩正常");
        m_events.append(summary);
    }
}

void TestHarness::addEvent(const QString& time, const QString& text) {
    NightEventSummary summary;
    // The size before appending numbers the row, and the "-e" ending keeps it apart from
    // setEvents() ids.
    summary.id = QStringLiteral("%1-e").arg(m_events.size());
    summary.time = time;
    summary.text = text;
    m_events.append(summary);
}

} // namespace somvale::test
