/*
 * Stands in for the audio hardware in tests: commands such as start, play and vibrate go into one
 * shared log, so a test can check their order across the fakes. Setters store the answers that
 * later calls give, under a mutex, since test and audio code may run on different threads. Input
 * events leave through report() with the lock released, while tap buffers are handed over with it
 * held. Plain queries such as isRunning() are not logged.
 */
#include "fake_audio.h"

#include <functional>
#include <utility>

namespace somvale::test {

void FakeAudioLog::add(const QString& entry) {
    std::lock_guard lock(m_mutex);
    m_entries.append(entry);
}

QStringList FakeAudioLog::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

QStringList FakeAudioLog::take() {
    // Reading and clearing share one lock, so an entry added by another thread lands in this list
    // or in the next one and is not lost.
    std::lock_guard lock(m_mutex);
    return std::exchange(m_entries, {});
}

qsizetype FakeAudioLog::count(const QString& entry) const {
    std::lock_guard lock(m_mutex);
    // Whole entries are compared: "session.category playback" does not count "session.category
    // playback speaker".
    return m_entries.count(entry);
}

FakeAudioInput::FakeAudioInput(std::shared_ptr<FakeAudioLog> log)
    : m_log(std::move(log)) {}

void FakeAudioInput::setAuthorized(bool authorized) {
    std::lock_guard lock(m_mutex);
    m_authorized = authorized;
}

void FakeAudioInput::setFormat(AudioInputFormat format) {
    std::lock_guard lock(m_mutex);
    m_format = format;
}

void FakeAudioInput::setStartSucceeds(bool succeeds) {
    std::lock_guard lock(m_mutex);
    m_startSucceeds = succeeds;
}

void FakeAudioInput::haltBySystem() {
    // The tap stays installed and no event goes out; just the answer of isRunning() changes.
    std::lock_guard lock(m_mutex);
    m_running = false;
}

void FakeAudioInput::loseRecording(const QString& reason) {
    {
        // This scope ends before report(), which locks the same non-recursive mutex. The handler
        // already finds isRunning() false.
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    report({AudioInputEvent::lost, reason, {}});
}

void FakeAudioInput::loseNextStarts(int count) {
    std::lock_guard lock(m_mutex);
    m_startsToLose = count;
}

void FakeAudioInput::setEventHandler(EventHandler handler) {
    std::lock_guard lock(m_mutex);
    m_events = std::move(handler);
}

void FakeAudioInput::chooseMicrophone(const AudioInputSource& microphone) {
    bool tell = false;
    {
        std::lock_guard lock(m_mutex);
        m_chosen = microphone;
        // The comparison is with the microphone taken at the last start(); a stopped input stores
        // the choice without a notice.
        tell = m_running && m_recording.name != microphone.name;
    }
    if (tell)
        report({AudioInputEvent::microphoneChanged, {}, microphone});
}

void FakeAudioInput::muteMicrophone(bool muted) {
    AudioInputSource recording;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        recording = m_recording;
    }
    report({muted ? AudioInputEvent::muted : AudioInputEvent::unmuted, {}, recording});
}

void FakeAudioInput::report(const AudioInputNotice& notice) {
    EventHandler events;
    {
        std::lock_guard lock(m_mutex);
        // The handler is called on an unlocked copy, so it can call back into this input, for
        // example start(), without locking the mutex twice. With no handler set, the notice is
        // dropped.
        events = m_events;
    }
    if (events)
        events(notice);
}

bool FakeAudioInput::deliver(std::span<const float> samples, double sampleRate, std::int64_t channels) {
    AudioInputBuffer buffer;
    buffer.samples = samples.data();
    buffer.channelCount = channels;
    // A frame holds one sample per channel: 960 samples on 2 channels make 480 frames, and the
    // division cuts off an incomplete last frame. `channels` must not be zero. The buffer only
    // points at the caller's samples, so a handler must copy what it keeps.
    buffer.frameLength = static_cast<std::int64_t>(samples.size()) / channels;
    buffer.sampleRate = sampleRate;
    return deliverBuffer(buffer);
}

bool FakeAudioInput::deliverBuffer(const AudioInputBuffer& buffer) {
    std::lock_guard lock(m_mutex);
    if (!m_handler)
        return false;
    // Runs with the lock held, so removeTap() on another thread waits for a buffer in progress,
    // and the removed handler gets none afterwards. The handler must not call this input's locking
    // methods itself, as that would deadlock.
    m_handler(buffer);
    return true;
}

bool FakeAudioInput::hasTap() const {
    std::lock_guard lock(m_mutex);
    return bool(m_handler);
}

std::int64_t FakeAudioInput::tapBufferFrames() const {
    std::lock_guard lock(m_mutex);
    return m_tapBufferFrames;
}

bool FakeAudioInput::isAuthorized() const {
    std::lock_guard lock(m_mutex);
    return m_authorized;
}

AudioInputFormat FakeAudioInput::inputFormat() {
    std::lock_guard lock(m_mutex);
    return m_format;
}

// The requested format is ignored; each buffer carries the rate and channel count its sender gives
// it.
void FakeAudioInput::installTap(std::int64_t bufferFrames, AudioInputFormat, TapHandler handler) {
    m_log->add(QStringLiteral("input.installTap"));
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
    m_tapBufferFrames = bufferFrames;
}

void FakeAudioInput::removeTap() {
    m_log->add(QStringLiteral("input.removeTap"));
    std::lock_guard lock(m_mutex);
    // Just the handler goes: tapBufferFrames() still tells the size last asked for.
    m_handler = {};
}

void FakeAudioInput::prepare() {
    m_log->add(QStringLiteral("input.prepare"));
}

// With starts set to fail, returns false and reports nothing. With a loss pending, returns true
// but ends stopped after reporting the loss. Otherwise the input runs and reports its microphone.
// Either event reaches the handler before start() returns.
bool FakeAudioInput::start() {
    m_log->add(QStringLiteral("input.start"));
    bool lost = false;
    AudioInputSource recording;
    {
        std::lock_guard lock(m_mutex);
        m_running = m_startSucceeds;
        m_recording = m_chosen;
        recording = m_recording;
        if (!m_running)
            return false;
        // Only a start that would succeed uses up a loss: after loseNextStarts(2) two such starts
        // are lost and the third records.
        if (m_startsToLose > 0) {
            --m_startsToLose;
            m_running = false;
            lost = true;
        }
    }
    if (lost)
        report({AudioInputEvent::lost, QStringLiteral("Connection refused"), {}});
    else
        report({AudioInputEvent::recording, {}, recording});
    return true;
}

void FakeAudioInput::stop() {
    m_log->add(QStringLiteral("input.stop"));
    std::lock_guard lock(m_mutex);
    m_running = false;
}

bool FakeAudioInput::isRunning() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

FakeAudioSession::FakeAudioSession(std::shared_ptr<FakeAudioLog> log)
    : m_log(std::move(log)) {}

void FakeAudioSession::setInputAvailable(bool available) {
    std::lock_guard lock(m_mutex);
    m_inputAvailable = available;
}

void FakeAudioSession::setPlayAndRecordFails(bool fails) {
    std::lock_guard lock(m_mutex);
    m_playAndRecordFails = fails;
}

bool FakeAudioSession::isInputAvailable() const {
    std::lock_guard lock(m_mutex);
    return m_inputAvailable;
}

bool FakeAudioSession::setCategory(Category category, bool defaultToSpeaker) {
    const bool record = category == Category::playAndRecord;
    QString entry = record ? QStringLiteral("session.category playAndRecord")
                           : QStringLiteral("session.category playback");
    if (defaultToSpeaker)
        entry.append(QStringLiteral(" speaker"));
    m_log->add(entry);
    std::lock_guard lock(m_mutex);
    // Decided after logging, so a refused playAndRecord still shows in the log. Other categories
    // are logged as playback and succeed.
    return !(record && m_playAndRecordFails);
}

bool FakeAudioSession::setActive() {
    m_log->add(QStringLiteral("session.activate"));
    return true;
}

bool FakeAudioSession::overrideOutputToSpeaker() {
    m_log->add(QStringLiteral("session.overrideSpeaker"));
    return true;
}

// State common to the player and its sounds. The callbacks of each sound hold a reference to it,
// so a sound may outlive its player.
struct FakeAlarmPlayer::Shared {
    mutable std::mutex mutex;
    bool makeSucceeds = true;
    bool playSucceeds = true;
    QByteArray lastWav;
    int live = 0;
    std::function<void(const QString&)> failed; // the newest sound's failure handler
};

namespace {

class FakeAlarmSound final : public AlarmSound {
public:
    FakeAlarmSound(std::shared_ptr<FakeAudioLog> log, bool playSucceeds, std::function<void()> onDestroy,
                   std::function<void(std::function<void(const QString&)>)> onHandler)
        : m_log(std::move(log))
        , m_playSucceeds(playSucceeds)
        , m_onDestroy(std::move(onDestroy))
        , m_onHandler(std::move(onHandler)) {}
    // Destruction, not stop(), is what lowers the live count.
    ~FakeAlarmSound() override { m_onDestroy(); }

    void setNumberOfLoops(int loops) override { m_log->add(QStringLiteral("sound.loops %1").arg(loops)); }
    void setVolume(float volume) override { m_log->add(QStringLiteral("sound.volume %1").arg(volume)); }
    void prepareToPlay() override { m_log->add(QStringLiteral("sound.prepare")); }
    bool play() override {
        m_log->add(QStringLiteral("sound.play"));
        return m_playSucceeds;
    }
    void stop() override { m_log->add(QStringLiteral("sound.stop")); }
    void setFailureHandler(std::function<void(const QString& reason)> handler) override {
        m_onHandler(std::move(handler));
    }

private:
    std::shared_ptr<FakeAudioLog> m_log;
    bool m_playSucceeds;
    std::function<void()> m_onDestroy;
    std::function<void(std::function<void(const QString&)>)> m_onHandler;
};

} // namespace

FakeAlarmPlayer::FakeAlarmPlayer(std::shared_ptr<FakeAudioLog> log)
    : m_log(std::move(log))
    , m_shared(std::make_shared<Shared>()) {}

void FakeAlarmPlayer::setMakeSucceeds(bool succeeds) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->makeSucceeds = succeeds;
}

void FakeAlarmPlayer::setPlaySucceeds(bool succeeds) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->playSucceeds = succeeds;
}

QByteArray FakeAlarmPlayer::lastWav() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->lastWav;
}

int FakeAlarmPlayer::liveSounds() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->live;
}

std::unique_ptr<AlarmSound> FakeAlarmPlayer::make(const QByteArray& wav) {
    m_log->add(QStringLiteral("sound.make"));
    std::lock_guard lock(m_shared->mutex);
    // Stored before the failure check, so lastWav() also shows the data of a sound that could not
    // be made.
    m_shared->lastWav = wav;
    if (!m_shared->makeSucceeds)
        return nullptr;
    ++m_shared->live;
    auto shared = m_shared;
    // The sound gets a copy of playSucceeds, so setPlaySucceeds() affects sounds made later, not
    // this one.
    return std::make_unique<FakeAlarmSound>(
        m_log, shared->playSucceeds,
        [shared] {
            std::lock_guard lock(shared->mutex);
            --shared->live;
            shared->failed = {};
        },
        [shared](std::function<void(const QString&)> handler) {
            std::lock_guard lock(shared->mutex);
            shared->failed = std::move(handler);
        });
}

void FakeAlarmPlayer::failPlaying(const QString& reason) {
    std::function<void(const QString&)> failed;
    {
        std::lock_guard lock(m_shared->mutex);
        // Called on an unlocked copy because the handler may destroy the sound, whose destructor
        // locks this mutex and clears the stored handler.
        failed = m_shared->failed;
    }
    if (failed)
        failed(reason);
}

FakeVibrator::FakeVibrator(std::shared_ptr<FakeAudioLog> log)
    : m_log(std::move(log)) {}

void FakeVibrator::vibrate() {
    m_log->add(QStringLiteral("vibrate"));
}

void FakeVolumeProbe::setVolume(std::optional<float> volume) {
    std::lock_guard lock(m_mutex);
    m_volume = volume;
}

std::optional<float> FakeVolumeProbe::outputVolume() {
    std::lock_guard lock(m_mutex);
    // An empty optional set by the test comes back as it is; until a test sets something, the
    // answer is 1.0.
    return m_volume;
}

} // namespace somvale::test
