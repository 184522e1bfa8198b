#pragma once

#include "controller/cloud_classifier_adapters.h"
#include "controller/device_service_adapters.h"
#include "controller/guard_dependencies.h"
#include "controller/night_lifecycle.h"
#include "controller/system_log.h"
#include "devices/frame_capture.h"
#include "devices/night_audio.h"
#include "devices/rear_torch.h"
#include "platform/camera/camera_backend.h"
#include "platform/desktop/desktop_app_lifecycle.h"
#include "platform/desktop/desktop_device_info.h"
#include "platform/desktop/desktop_notifier.h"
#include "platform/desktop/desktop_permissions.h"
#include "platform/desktop/desktop_screen_brightness.h"
#include "platform/desktop/desktop_settings_opener.h"
#include "platform/audio/desktop_system_sounds.h"
#include "platform/files/preferences.h"
#include "platform/tasks/scheduler.h"
#include "platform/desktop/screen_saver_inhibitor.h"
#include "platform/desktop/sleep_inhibitor.h"
#include "records/records_queue.h"
#include "screens/screens.h"

#include <QDBusConnection>

#include <memory>

namespace somvale {

// The real services of the program, created in dependency order on the GUI thread and destroyed in
// reverse: the controller's adapters first, the devices before the camera backend they use.
// The device services run their work on threads of their own.
class GuardModel;
class GuardSurface;

class ProgramServices {
public:
    ProgramServices();
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    // Every service the controller works through; valid while this object lives.
    [[nodiscard]] GuardDependencies guardDependencies();

    // What the night's life needs besides the controller and these services: the launch argument, the
    // records' queue and the controller's records.
    [[nodiscard]] NightLifecycle::Setup nightLifecycleSetup(GuardModel& model, bool autoStartGuard);
    [[nodiscard]] AppLifecycle& lifecycle() { return m_lifecycle; }
    // The records' queue tells `model` when it falls behind and when it keeps up again.
    void reportRecordsTo(GuardModel& model);

    // How long the exit waits for the records still queued: well inside the unit's stop time-out.
    static constexpr std::chrono::milliseconds exitRecordsLimit{5000};
    // Writes what is queued, within exitRecordsLimit, and says what it could not; nothing recorded
    // later is written. The destructor does it too.
    void finishRecords();

    // What the screens read besides the controller, for `surface`.
    [[nodiscard]] ScreenDependencies screenDependencies(GuardSurface& surface, bool autoStartGuard);
    [[nodiscard]] Scheduler& scheduler() {
        return m_scheduler;
    }
    [[nodiscard]] Preferences& preferences() {
        return m_preferences;
    }
    [[nodiscard]] const InfoDictionary& info() const;
    [[nodiscard]] QDBusConnection sessionBus() const {
        return m_sessionBus;
    }
    [[nodiscard]] DesktopNotifier& notifier() { return m_notifier; }

private:
    // The event log's lines and the frame saves, with their syncs and the log's compaction, in order and
    // off the GUI thread. Finished last, within exitRecordsLimit: it writes what is still queued, or
    // says what it could not.
    RecordsQueue m_recordsQueue{QStringLiteral("records")};
    SystemScheduler m_scheduler;
    JsonFilePreferences m_preferences;
    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;

    std::unique_ptr<CameraBackend> m_cameraBackend;
    std::unique_ptr<FrameCapture> m_capture;
    std::unique_ptr<RearTorch> m_rearTorch;
    std::unique_ptr<NightAudio> m_nightAudio;

    DesktopAppLifecycle m_lifecycle;
    DesktopNotifier m_notifier;
    ScreenSaverInhibitor m_idleInhibitor;
    SleepInhibitor m_sleepInhibitor;
    DesktopScreenBrightness m_brightness;
    DesktopPermissions m_permissions;
    NoVibrator m_vibrator;
    DesktopSystemSounds m_sounds;
    DesktopDeviceInfo m_deviceInfo;
    DesktopSettingsOpener m_settingsOpener;
    CategorySystemLog m_systemLog;

    // The controller's seams over the services above.
    std::unique_ptr<FrameCaptureCameraService> m_cameraService;
    std::unique_ptr<RearTorchTester> m_torchTester;
    std::unique_ptr<NightAudioDevice> m_nightAudioService;
    AimScannerService m_aimScanner;
    std::unique_ptr<TirraRelayClassifier> m_relay;
    MiniMaxDirectClassifier m_direct;
};

} // namespace somvale
