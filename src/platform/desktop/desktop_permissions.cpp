#include "platform/desktop/desktop_permissions.h"

#include "platform/audio/audio_devices.h"
#include "platform/camera/camera_backend_factory.h"
#include "platform/tasks/resume_on_caller.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace somvale {

namespace {

DesktopPermissions::Options machineOptions() {
    DesktopPermissions::Options options;
    options.simulatedCamera = !qEnvironmentVariableIsEmpty(simulatedCameraVariable);
    return options;
}

} // namespace

DesktopPermissions::DesktopPermissions()
    : DesktopPermissions(machineOptions()) {}

DesktopPermissions::DesktopPermissions(Options options)
    : m_options(std::move(options)) {
    if (!m_options.mayOpen)
        m_options.mayOpen = [](const QString& path) {
            return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
        };
    if (!m_options.hasAudioInput)
        m_options.hasAudioInput = [] { return AudioDevices::hasInput(); };
}

PermissionStatus DesktopPermissions::status(CaptureMedia media) const {
    if (media == CaptureMedia::camera)
        return cameraStatus();
    return m_options.hasAudioInput() ? PermissionStatus::authorized : PermissionStatus::restricted;
}

PermissionStatus DesktopPermissions::cameraStatus() const {
    if (m_options.simulatedCamera)
        return PermissionStatus::authorized;
    // System entries include character devices and dangling links; only the names are read.
    const QStringList nodes = QDir(m_options.deviceFolder)
                                  .entryList({QStringLiteral("video*")},
                                             QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (nodes.isEmpty())
        return PermissionStatus::restricted;
    for (const QString& node : nodes)
        if (m_options.mayOpen(m_options.deviceFolder + QLatin1Char('/') + node))
            return PermissionStatus::authorized;
    return PermissionStatus::denied;
}

QCoro::Task<bool> DesktopPermissions::requestAccess(CaptureMedia media) {
    // No prompt exists here; the answer still reaches the caller through its event queue.
    ResumeOnCaller<bool> answer(QtFuture::makeReadyFuture(status(media) == PermissionStatus::authorized));
    const bool allowed = co_await answer;
    co_return allowed;
}

} // namespace somvale
