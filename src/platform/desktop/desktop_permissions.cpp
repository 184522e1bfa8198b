/*
 * Derives camera and microphone permission from what the machine offers at the moment, keeping no
 * answer between calls. status looks at the device nodes or at what the sound server last said;
 * requestAccess relies on the same status, but for an undetermined microphone it first goes
 * through awaitFirstAudioAnswer, where the server's answer races a timer. Device checks, audio
 * queries and the scheduler come in through Options, whose missing functions the constructor fills
 * with the real ones.
 */
#include "platform/desktop/desktop_permissions.h"

#include "platform/audio/audio_devices.h"
#include "platform/camera/camera_backend_factory.h"
#include "platform/tasks/resume_on_caller.h"

#include <QDir>
#include <QFile>
#include <QPromise>

#include <atomic>

#include <unistd.h>

namespace somvale {

namespace {

DesktopPermissions::Options machineOptions(Scheduler& scheduler) {
    DesktopPermissions::Options options;
    // A variable set to an empty value leaves the simulated camera off.
    options.simulatedCamera = !qEnvironmentVariableIsEmpty(simulatedCameraVariable);
    options.scheduler = &scheduler;
    return options;
}

// Finished by whichever comes first, from any thread.
struct FirstOf {
    QPromise<void> promise;
    std::atomic<bool> done = false;

    void finish() {
        // exchange gives the earlier value, so just the first of the callers finishes the promise.
        if (!done.exchange(true))
            promise.finish();
    }
};

} // namespace

DesktopPermissions::DesktopPermissions(Scheduler& scheduler)
    : DesktopPermissions(machineOptions(scheduler)) {}

DesktopPermissions::DesktopPermissions(Options options)
    : m_options(std::move(options)) {
    if (!m_options.mayOpen)
        m_options.mayOpen = [](const QString& path) {
            return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
        };
    if (!m_options.audioInputs)
        m_options.audioInputs = [] { return AudioDevices::inputs(); };
    if (!m_options.audioInputsAnswered)
        m_options.audioInputsAnswered = [] { return AudioDevices::firstAnswer(); };
}

PermissionStatus DesktopPermissions::status(CaptureMedia media) const {
    if (media == CaptureMedia::camera)
        return cameraStatus();
    switch (m_options.audioInputs()) {
    case AudioDevices::Inputs::present:
        return PermissionStatus::authorized;
    case AudioDevices::Inputs::absent:
        return PermissionStatus::restricted;
    case AudioDevices::Inputs::unknown:
        break;
    }
    return PermissionStatus::notDetermined;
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
    // One node that may be opened is enough: with video0 refused and video1 allowed the camera is
    // authorized.
    for (const QString& node : nodes)
        if (m_options.mayOpen(m_options.deviceFolder + QLatin1Char('/') + node))
            return PermissionStatus::authorized;
    return PermissionStatus::denied;
}

QCoro::Task<> DesktopPermissions::awaitFirstAudioAnswer() {
    // Shared with both callbacks, as the later one may run after this coroutine has ended.
    auto first = std::make_shared<FirstOf>();
    // Started before the continuation is attached, because a future that is already finished runs
    // it at once.
    first->promise.start();
    QFuture<void> answered = first->promise.future();
    m_options.audioInputsAnswered().then([first] { first->finish(); });
    const Scheduler::TimerId timer =
        m_options.scheduler->schedule(firstAnswerLimit, nullptr, [first] { first->finish(); });
    ResumeOnCaller<void> wait(answered);
    co_await wait;
    m_options.scheduler->cancel(timer);
}

// The status is read again after the wait, so a server still silent at the limit gives false, as
// does one without an input.
QCoro::Task<bool> DesktopPermissions::requestAccess(CaptureMedia media) {
    // Nobody is asked on Linux; while the sound server has not said whether it has an input, it is
    // given a bounded time to say so.
    if (media == CaptureMedia::microphone && m_options.scheduler &&
        status(media) == PermissionStatus::notDetermined) {
        auto wait = awaitFirstAudioAnswer();
        co_await wait;
    }
    // No prompt exists here; the answer still reaches the caller through its event queue.
    ResumeOnCaller<bool> answer(QtFuture::makeReadyFuture(status(media) == PermissionStatus::authorized));
    const bool allowed = co_await answer;
    co_return allowed;
}

} // namespace somvale
