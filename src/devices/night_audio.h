#pragma once

#include "devices/snore_windowing.h"
#include "platform/audio/alarm_player.h"
#include "platform/audio/audio_input.h"
#include "platform/audio/audio_session.h"
#include "platform/tasks/scheduler.h"
#include "platform/tasks/serial_queue.h"
#include "platform/desktop/vibrator.h"
#include "platform/audio/volume_probe.h"
#include "policies/snore_snapshot.h"
#include "policies/snore_tracker.h"

#include <QCoroTask>
#include <QObject>

#include <array>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace somvale {

// The microphone side of a guard night and the player of its alarm. Listening runs on the snore
// queue: the microphone's buffers are thinned to 16 kHz, cut into half-second windows, scored and
// counted by the tracker; nothing is stored or sent. The siren and the vibration run on the main
// thread. Create it, and call it, on the main thread; every asynchronous operation resumes its caller
// there through the event queue, never inline.
//
// A microphone that goes while listening is wanted (the sound server restarted or hung, the stream
// failed, was moved off its microphone), or whose start failed, is found again: the snapshot goes to
// unavailable, and starts are tried again after retryDelays (the last one repeating) until the input
// records again, from whichever microphone the input then chooses, or listening stops. The loss and
// the return are told to the listen handler, once each. When the night's first microphone is chosen
// again while another stands in for it, listening goes back to it. A muted microphone is heard as
// nothing: the snapshot says muted until it is unmuted, and both are told.
class NightAudio {
public:
    struct Backends {
        Scheduler* scheduler = nullptr; // uptime for the window pacing, timer for the vibration
        std::unique_ptr<AudioInput> input;
        std::unique_ptr<AudioSession> session;
        std::unique_ptr<AlarmPlayer> player;
        std::unique_ptr<Vibrator> vibrator;
        std::unique_ptr<VolumeProbe> volume;
    };

    static constexpr std::int64_t tapBufferFrames = 4096;
    static constexpr std::int64_t pauseAfterWindowMs = 200;
    static constexpr Scheduler::Duration vibrationPeriod{800};
    static constexpr std::array<Scheduler::Duration, 4> retryDelays{
        Scheduler::Duration{1000}, Scheduler::Duration{2000}, Scheduler::Duration{5000},
        Scheduler::Duration{10000}};

    // What the listen handler is told (the format is NightAudioService's): the microphone went
    // ("lost:" and the system's reason); it listens again, through the microphone described; the
    // night's first microphone is back and listens; the microphone was muted, or unmuted.
    [[nodiscard]] static QString lostNote(const QString& reason) { return QStringLiteral("lost:") + reason; }
    [[nodiscard]] static QString listeningAgainNote(const QString& microphone) {
        return QStringLiteral("listening-again:") + microphone;
    }
    [[nodiscard]] static QString switchedBackNote(const QString& microphone) {
        return QStringLiteral("switched-back:") + microphone;
    }
    [[nodiscard]] static QString mutedNote(const QString& microphone) { return QStringLiteral("muted:") + microphone; }
    [[nodiscard]] static QString unmutedNote(const QString& microphone) {
        return QStringLiteral("unmuted:") + microphone;
    }
    using ListenHandler = std::function<void(const QString& note)>;

    explicit NightAudio(Backends backends);
    ~NightAudio();
    NightAudio(const NightAudio&) = delete;
    NightAudio& operator=(const NightAudio&) = delete;

    // Starts listening (permission, input, session, tap, engine); the outcome shows in the snapshot.
    QCoro::Task<> startSnore();
    QCoro::Task<> stopSnore();
    // Forgets the tracker's verdicts; while listening is wanted, publishes a listening snapshot that
    // keeps the window count and level.
    QCoro::Task<> resetSnoreConfirmation();
    // The latest published snapshot. Never waits for the snore queue.
    [[nodiscard]] SnoreSnapshot snapshot() const;
    // Any thread. The handler runs on the snore queue, outside every lock of the listener.
    void setListenHandler(ListenHandler handler);

    // Sets the audio session up for the alarm: recording as well while listening is wanted.
    QCoro::Task<> prepareSessionForAlarm();
    using SilentHandler = std::function<void(const QString& reason)>;
    // Main thread only. Starts the vibration and the looping siren, which keeps trying to play until
    // stopAlarm(). The first time the siren cannot play (it could not be made, did not start, or
    // stopped by itself), `silent` runs on the main thread with the system's reason: at most once per
    // call. The vibration goes on until stopAlarm() either way.
    void playAlarmOnMain(SilentHandler silent);
    // Any thread; returns at once. Silences siren and vibration on the main thread, then lets listening
    // resume on the snore queue when it is wanted.
    void stopAlarm();
    // The media output volume, 0 to 1. An unknown volume reads as 1, so no false low-volume warning
    // appears.
    [[nodiscard]] float outputVolume() const;
    // Whether the siren has an output now; never waits.
    [[nodiscard]] SoundOutputState soundOutput() const;

    // Resumes once every job queued on the snore queue before it has run.
    QCoro::Task<> drain();

private:
    void startSnoreOnQueue();
    void stopSnoreOnQueue();
    void resetConfirmationOnQueue();
    void resumeListeningOnQueue();
    void inputEventOnQueue(const AudioInputNotice& notice);
    void recordingFrom(const AudioInputSource& source);
    void muteChanged(bool muted, const AudioInputSource& source);
    void microphoneChanged(const AudioInputSource& source);
    // Forgets what was heard, and publishes `state` alone.
    void startOver(SnoreListenState state);
    void beginRecovery();
    void scheduleRetry();
    void retryOnQueue();
    void endRecovery();
    void tell(const QString& note);
    // Puts a tap on the input and starts it; false (and no tap) when the input has no usable format
    // or did not start.
    bool installAndStart(AudioInputFormat format);
    void activateSession(bool preferRecord);
    void enqueue(const AudioInputBuffer& buffer);
    void consume(const std::vector<float>& samples, double sampleRate);
    void publishTracker(SnoreListenState state, std::optional<float> rms);
    void store(const SnoreSnapshot& snapshot);
    [[nodiscard]] SnoreListenState trackerState() const;
    // What a listening microphone is doing now: muted, or the tracker's state.
    [[nodiscard]] SnoreListenState listenState() const;

    void beginVibrate();
    void reportSilent(const QString& reason);
    void stopAlarmOnMain();
    // Stops the current siren sound, if any, and lets it go.
    void stopSiren();
    [[nodiscard]] bool isMainThread() const;
    QCoro::Task<> onQueue(std::function<void()> job);

    Scheduler& m_scheduler;
    Backends m_backends;

    // Snore queue only.
    SnoreTracker m_tracker;
    bool m_tapInstalled = false;
    bool m_snoreWanted = false;
    SnoreWindowing m_windowing;
    std::int64_t m_pauseUntilMs = 0;
    bool m_recovering = false; // listening is wanted and the microphone is being found again
    std::size_t m_retries = 0;
    std::optional<Scheduler::TimerId> m_retryTimer;
    bool m_muted = false;       // the recording's microphone is muted
    bool m_switchingBack = false; // a recording on the night's first microphone is starting
    QByteArray m_firstMicrophone; // the night's first recording's
    QByteArray m_microphone;      // the current recording's

    mutable std::mutex m_handlerMutex;
    ListenHandler m_listenHandler;

    // Written on the snore queue, read from any thread.
    mutable std::mutex m_storedMutex;
    SnoreSnapshot m_stored = SnoreSnapshot::off;

    // Main thread only.
    std::unique_ptr<AlarmSound> m_player;
    std::optional<Scheduler::TimerId> m_vibrateTimer;
    bool m_alarmPlaying = false;
    SilentHandler m_silent; // the current alarm's; cleared once it has run

    std::unique_ptr<QObject> m_mainContext; // lives on the main thread; owns posted main-thread work
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0); // the tap holds it weakly
    // Last, so it is destroyed first: its destructor runs every queued job while the rest still exists.
    SerialQueue m_queue{QStringLiteral("app.somvale.snore")};
};

} // namespace somvale
