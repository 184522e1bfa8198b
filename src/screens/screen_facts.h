#pragma once

#include "image_store.h"
#include "platform/desktop/device_info.h"
#include "platform/files/info_dictionary.h"
#include "platform/desktop/permissions.h"
#include "records/archive_item.h"
#include "records/night_event_summary.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace somvale {

// What the screens read besides the controller: the build-time values (version label), the device
// facts and battery, camera access, the frame archive and the event file, and the picture store.
// Handed to the root QML as a required property, next to the controller.
class ScreenFacts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the program and handed down to the screens")

public:
    struct Sources {
        const InfoDictionary* info = nullptr;
        DeviceInfo* device = nullptr;
        Permissions* permissions = nullptr;
        // The running system's full name (QSysInfo::prettyProductName()); empty when unknown.
        QString systemName;
        std::shared_ptr<ImageStore> images = std::make_shared<ImageStore>();
        // The frame archive's list, newest first; the event file's last lines, oldest first.
        std::function<QList<ArchiveItem>()> listArchive;
        std::function<QList<NightEventSummary>()> readEvents;
        // The event file as the log page names it; empty when there is no data folder.
        QString eventFile;
        // The secrets file the key goes in, as the home screen names it ("~" for the home folder).
        QString secretsFile;
    };

    explicit ScreenFacts(Sources sources, QObject* parent = nullptr);

    [[nodiscard]] const InfoDictionary* info() const { return m_sources.info; }
    [[nodiscard]] DeviceInfo* device() const { return m_device.data(); }
    [[nodiscard]] Permissions* permissions() const { return m_sources.permissions; }
    [[nodiscard]] QString systemName() const { return m_sources.systemName; }
    [[nodiscard]] ImageStore& images() const { return *m_sources.images; }
    [[nodiscard]] QList<ArchiveItem> listArchive() const;
    [[nodiscard]] QList<NightEventSummary> readEvents() const;
    [[nodiscard]] QString eventFile() const { return m_sources.eventFile; }
    [[nodiscard]] QString secretsFile() const { return m_sources.secretsFile; }

private:
    Sources m_sources;
    QPointer<DeviceInfo> m_device;
};

} // namespace somvale
