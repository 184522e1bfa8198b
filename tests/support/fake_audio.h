#pragma once

#include "platform/audio/alarm_player.h"
#include "platform/audio/audio_input.h"
#include "platform/audio/audio_session.h"
#include "platform/desktop/vibrator.h"
#include "platform/audio/volume_probe.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace somvale::test {

// One ordered record of the calls that every fake of a rig receives, from whichever thread.
class FakeAudioLog {
public:
    void add(const QString& entry);
    [[nodiscard]] QStringList entries() const;
    // The entries so far, and forget them.
    QStringList take();
    [[nodiscard]] qsizetype count(const QString& entry) const;

private:
    mutable std::mutex m_mutex;
    QStringList m_entries;
};

// A microphone under the test's control. deliver() plays the audio thread: it calls the tap's
// handler on the calling thread.
class FakeAudioInput final : public AudioInput {
public:
    explicit FakeAudioInput(std::shared_ptr<FakeAudioLog> log);

    void setAuthorized(bool authorized);
    void setFormat(AudioInputFormat format);
    void setStartSucceeds(bool succeeds);
    // The system stopped the input by itself (as an alarm's routing change can).
    void haltBySystem();
    // The server dropped the recording: the input stops and reports the loss, on the calling thread.
    void loseRecording(const QString& reason);
    // The next `count` starts succeed but their recording is lost at once (a server hiccup), as a
    // real input reports it after the start.
    void loseNextStarts(int count);
    // The microphone the server chooses: the next start records from it, and a running recording
    // from another one hears of it (on the calling thread).
    void chooseMicrophone(const AudioInputSource& microphone);
    // The recording's microphone is muted or unmuted, as a running input reports it.
    void muteMicrophone(bool muted);
    static inline const AudioInputSource firstMicrophone{"mic-1", QStringLiteral("Microphone 1")};

    // Hands a buffer of interleaved float samples to the tap; false when no tap is installed.
    bool deliver(std::span<const float> samples, double sampleRate, std::int64_t channels = 1);
    bool deliverBuffer(const AudioInputBuffer& buffer);
    [[nodiscard]] bool hasTap() const;
    [[nodiscard]] std::int64_t tapBufferFrames() const;

    [[nodiscard]] bool isAuthorized() const override;
    [[nodiscard]] AudioInputFormat inputFormat() override;
    void installTap(std::int64_t bufferFrames, AudioInputFormat format, TapHandler handler) override;
    void removeTap() override;
    void prepare() override;
    bool start() override;
    void stop() override;
    [[nodiscard]] bool isRunning() const override;
    void setEventHandler(EventHandler handler) override;

private:
    void report(const AudioInputNotice& notice);

    std::shared_ptr<FakeAudioLog> m_log;
    mutable std::mutex m_mutex;
    EventHandler m_events;
    int m_startsToLose = 0;
    bool m_authorized = true;
    AudioInputFormat m_format{48000.0, 1};
    bool m_startSucceeds = true;
    bool m_running = false;
    TapHandler m_handler;
    std::int64_t m_tapBufferFrames = 0;
    AudioInputSource m_chosen = firstMicrophone;
    AudioInputSource m_recording; // the running recording's microphone
};

class FakeAudioSession final : public AudioSession {
public:
    explicit FakeAudioSession(std::shared_ptr<FakeAudioLog> log);

    void setInputAvailable(bool available);
    void setPlayAndRecordFails(bool fails);

    [[nodiscard]] bool isInputAvailable() const override;
    bool setCategory(Category category, bool defaultToSpeaker) override;
    bool setActive() override;
    bool overrideOutputToSpeaker() override;

private:
    std::shared_ptr<FakeAudioLog> m_log;
    mutable std::mutex m_mutex;
    bool m_inputAvailable = true;
    bool m_playAndRecordFails = false;
};

// Sounds that log what they are told; making or playing one can be set to fail.
class FakeAlarmPlayer final : public AlarmPlayer {
public:
    explicit FakeAlarmPlayer(std::shared_ptr<FakeAudioLog> log);

    void setMakeSucceeds(bool succeeds);
    void setPlaySucceeds(bool succeeds);
    [[nodiscard]] QByteArray lastWav() const;
    // Sounds made and not yet destroyed.
    [[nodiscard]] int liveSounds() const;
    // The newest live sound cannot play (its output went away), as a real one reports it later.
    void failPlaying(const QString& reason);

    [[nodiscard]] std::unique_ptr<AlarmSound> make(const QByteArray& wav) override;

private:
    struct Shared;
    std::shared_ptr<FakeAudioLog> m_log;
    std::shared_ptr<Shared> m_shared;
};

class FakeVibrator final : public Vibrator {
public:
    explicit FakeVibrator(std::shared_ptr<FakeAudioLog> log);
    void vibrate() override;

private:
    std::shared_ptr<FakeAudioLog> m_log;
};

class FakeVolumeProbe final : public VolumeProbe {
public:
    void setVolume(std::optional<float> volume);
    [[nodiscard]] std::optional<float> outputVolume() override;

private:
    std::mutex m_mutex;
    std::optional<float> m_volume = 1.0f;
};

} // namespace somvale::test
