#pragma once

#include "records/records_environment.h"

namespace somvale {

class AimScanService;
class AppLifecycle;
class CameraService;
class DirectClassifier;
class IdleInhibitor;
class InfoDictionary;
class NightAudioService;
class Notifier;
class Permissions;
class Preferences;
class RelayClassifier;
class Scheduler;
class ScreenBrightness;
class SettingsOpener;
class SystemLog;
class SystemSounds;
class TorchTester;

// Everything the guard controller works through. The caller (main, or a test) owns every service and
// keeps it alive for the controller's whole life; nothing here is optional.
struct GuardDependencies {
    Scheduler* scheduler = nullptr;           // clocks, sleeps and timers (virtual time in tests)
    Preferences* preferences = nullptr;       // settings, upload pause, circuit and relay quota
    AppLifecycle* lifecycle = nullptr;        // active / inactive / background, will-terminate
    CameraService* camera = nullptr;          // stills, torch, session notes, preview feed
    TorchTester* rearTorch = nullptr;         // the stand-alone rear torch outside a night
    NightAudioService* nightAudio = nullptr;  // snore listening, siren, output volume
    AimScanService* aimScanner = nullptr;     // aim check of a decoded still, off the GUI thread
    RelayClassifier* relay = nullptr;         // the maker's relay
    DirectClassifier* direct = nullptr;       // the direct language-model client
    const InfoDictionary* info = nullptr;     // build-time configuration and secrets
    RecordsEnvironment records;               // where and when the event log and frame archive write
    Notifier* notifier = nullptr;             // local notifications and their permission
    SystemSounds* sounds = nullptr;           // alert tone and vibration
    IdleInhibitor* idleInhibitor = nullptr;   // keeps the screen awake during a night
    ScreenBrightness* brightness = nullptr;   // the white screen's brightness
    Permissions* permissions = nullptr;       // camera and microphone access
    SettingsOpener* settingsOpener = nullptr; // the system settings page of the app
    SystemLog* systemLog = nullptr;           // mirror of every session-log line
};

} // namespace somvale
