#pragma once

#include "screens/screen_facts.h"
#include "support/fake_device_info.h"
#include "support/fake_permissions.h"

#include <QObject>

namespace somvale::test {

// The screens' surroundings for QML tests and screenshots: fake device facts, camera access, build
// values, a frame archive and an event file held in memory, and the ScreenFacts over them.
class TestHarness : public QObject {
    Q_OBJECT
    Q_PROPERTY(somvale::ScreenFacts* facts READ facts CONSTANT)
    Q_PROPERTY(int archiveReads READ archiveReads NOTIFY readsChanged)
    Q_PROPERTY(int eventReads READ eventReads NOTIFY readsChanged)

public:
    explicit TestHarness(QObject* parent = nullptr);

    [[nodiscard]] ScreenFacts* facts() const { return m_facts; }
    [[nodiscard]] int archiveReads() const { return m_archiveReads; }
    [[nodiscard]] int eventReads() const { return m_eventReads; }
    [[nodiscard]] std::shared_ptr<ImageStore> images() const { return m_images; }

    // Back to no archive, no event file, unknown battery, camera allowed.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void setBattery(double level);
    // 0 not asked, 1 restricted, 2 denied, 3 allowed.
    Q_INVOKABLE void setCameraStatus(int status);
    // `count` archived frames, newest first; every second one without latency, the last one with
    // bytes that do not decode.
    Q_INVOKABLE void setArchive(int count);
    Q_INVOKABLE void setEvents(int count);
    // One more row of the event file's digest, with the given time text and text.
    Q_INVOKABLE void addEvent(const QString& time, const QString& text);

Q_SIGNALS:
    void readsChanged();

private:
    FakeDeviceInfo m_device;
    FakePermissions m_permissions;
    MapInfoDictionary m_info;
    std::shared_ptr<ImageStore> m_images = std::make_shared<ImageStore>();
    QList<ArchiveItem> m_archive;
    QList<NightEventSummary> m_events;
    int m_archiveReads = 0;
    int m_eventReads = 0;
    ScreenFacts* m_facts = nullptr;
};

} // namespace somvale::test
