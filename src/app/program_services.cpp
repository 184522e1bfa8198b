/*
 * Creates the program's services once and passes them on as bundles of plain pointers and
 * callbacks for the controller, the night's life and the screens. Ownership stays here, so nobody
 * may use a bundle after this object is gone. Records have a path of their own: they go through
 * one queue, which reportRecordsTo ties to the controller and finishRecords brings to its end.
 */
#include "program_services.h"

#include "cloud/app_secrets.h"
#include "cloud/tirra_relay_client.h"
#include "controller/guard_model.h"
#include "devices/night_audio_backends.h"
#include "platform/audio/pulse_alarm_player.h"
#include "platform/console/console_output.h"
#include "platform/camera/camera_backend_factory.h"

namespace somvale {

// Members are made in the order the header declares them, whatever the order of this list, and
// several take references to earlier ones: m_sleepInhibitor needs m_lifecycle and m_idleInhibitor,
// m_sounds needs m_vibrator. Moving a declaration can hand a constructor an object that does not
// exist yet.
ProgramServices::ProgramServices()
    : m_preferences(JsonFilePreferences::defaultPath())
    , m_sessionBus(QDBusConnection::sessionBus())
    , m_systemBus(QDBusConnection::systemBus())
    , m_cameraBackend(createCameraBackend(m_scheduler))
    , m_capture(std::make_unique<FrameCapture>(*m_cameraBackend, m_scheduler))
    , m_rearTorch(std::make_unique<RearTorch>(*m_cameraBackend))
    , m_nightAudio(std::make_unique<NightAudio>(systemAudioBackends(m_scheduler)))
    , m_lifecycle(m_systemBus)
    , m_notifier(m_sessionBus)
    , m_idleInhibitor(m_sessionBus)
    , m_sleepInhibitor(m_systemBus, m_lifecycle, m_idleInhibitor)
    , m_brightness(m_systemBus)
    , m_permissions(m_scheduler)
    , m_sounds(std::make_unique<PulseAlarmPlayer>(QByteArray(), "Alert tone"), &m_vibrator)
    , m_deviceInfo(m_systemBus, m_scheduler)
    , m_cameraService(std::make_unique<FrameCaptureCameraService>(*m_capture))
    , m_torchTester(std::make_unique<RearTorchTester>(*m_rearTorch))
    , m_nightAudioService(std::make_unique<NightAudioDevice>(*m_nightAudio))
    , m_relay(std::make_unique<TirraRelayClassifier>(TirraRelayClient::shared())) {}

ProgramServices::~ProgramServices() {
    // The controller is gone: nothing records any more.
    finishRecords();
}

void ProgramServices::finishRecords() {
    // A disk that does not keep up is given a few seconds, then the program ends and says what it lost.
    const RecordsQueue::Unwritten unwritten = m_recordsQueue.finish(exitRecordsLimit);
    if (unwritten.any())
        ConsoleOutput::process().error(RecordsQueue::unwrittenLine(unwritten));
}

// Call it once per model: a second call would connect the signals again and report each change
// twice. The connections end by themselves with the model.
void ProgramServices::reportRecordsTo(GuardModel& model) {
    QObject::connect(&m_recordsQueue, &RecordsQueue::fellBehind, &model, &GuardModel::noteRecordsFellBehind);
    QObject::connect(&m_recordsQueue, &RecordsQueue::caughtUp, &model, &GuardModel::noteRecordsCaughtUp);
}

const InfoDictionary& ProgramServices::info() const {
    return AppSecrets::infoDictionary();
}

GuardDependencies ProgramServices::guardDependencies() {
    GuardDependencies deps;
    deps.scheduler = &m_scheduler;
    deps.preferences = &m_preferences;
    deps.lifecycle = &m_lifecycle;
    deps.camera = m_cameraService.get();
    deps.rearTorch = m_torchTester.get();
    deps.nightAudio = m_nightAudioService.get();
    deps.aimScanner = &m_aimScanner;
    deps.relay = m_relay.get();
    deps.direct = &m_direct;
    deps.info = &info();
    deps.notifier = &m_notifier;
    deps.sounds = &m_sounds;
    // The controller gets the sleep inhibitor, which was built over m_idleInhibitor; the latter is
    // not handed out on its own.
    deps.idleInhibitor = &m_sleepInhibitor;
    deps.brightness = &m_brightness;
    deps.permissions = &m_permissions;
    deps.settingsOpener = &m_settingsOpener;
    deps.systemLog = &m_systemLog;
    deps.records.write = m_recordsQueue.writer();
    return deps;
}

NightLifecycle::Setup ProgramServices::nightLifecycleSetup(GuardModel& model, bool autoStartGuard) {
    NightLifecycle::Setup setup;
    setup.autoStart = autoStartGuard;
    // The job enters the same queue as the records, so its turn comes after those already posted.
    // The lambda holds a bare pointer to the queue.
    setup.afterRecords = [queue = &m_recordsQueue](std::function<void()> job) {
        queue->post(RecordWrite::mark, std::move(job));
    };
    setup.record = [&model](const QString& line) { model.recordGuardLine(line); };
    return setup;
}

ScreenDependencies ProgramServices::screenDependencies(GuardSurface& surface, bool autoStartGuard) {
    ScreenDependencies deps;
    deps.surface = &surface;
    deps.lifecycle = &m_lifecycle;
    deps.device = &m_deviceInfo;
    deps.permissions = &m_permissions;
    deps.info = &info();
    deps.autoStartGuard = autoStartGuard;
    return deps;
}

} // namespace somvale
