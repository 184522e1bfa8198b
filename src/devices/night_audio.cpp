/*
 * Listens for snoring through an audio input and sounds an alarm with siren and vibration.
 * Listening state belongs to the snore queue: the input's tap copies each usable buffer and posts
 * it there, full windows are analysed and tallied by the tracker, and the outcome is published as
 * a snapshot under a mutex. The alarm's state belongs to the main thread. A lost microphone starts
 * a recovery that retries on a timer until the input reports a recording. Both halves meet in the
 * audio session, so listening is resumed after an alarm stops.
 */
#include "night_audio.h"

#include "devices/siren.h"
#include "policies/snore_heuristics.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <utility>

namespace somvale {

namespace {

SnoreSnapshot stateOnly(SnoreListenState state) {
    SnoreSnapshot snapshot;
    snapshot.state = state;
    return snapshot;
}

} // namespace

NightAudio::NightAudio(Backends backends)
    : m_scheduler(*backends.scheduler)
    , m_backends(std::move(backends))
    , m_mainContext(std::make_unique<QObject>()) {
    // Timers and queued calls that use this context must run on the application's thread, even
    // when the object is built on another one. Without an application object, the constructing
    // thread counts as the main thread.
    if (auto* app = QCoreApplication::instance(); app && m_mainContext->thread() != app->thread())
        m_mainContext->moveToThread(app->thread());
    m_backends.input->setEventHandler(
        [weak = std::weak_ptr<int>(m_lifetime), this](const AudioInputNotice& notice) {
            // A notice that comes after the destructor has reset m_lifetime is dropped. The others
            // are copied into a queue job, because the state they change belongs to the snore
            // queue.
            if (weak.lock())
                m_queue.post([this, notice] { inputEventOnQueue(notice); });
        });
}

NightAudio::~NightAudio() {
    if (isMainThread())
        stopAlarmOnMain();
    // From here on the tokens held by the input's callbacks and the retry timer no longer lock, so
    // these post no further work. Jobs queued earlier still run ahead of the teardown below.
    m_lifetime.reset();
    // The input's objects live on the snore queue's thread and are released there.
    m_queue.post([this] {
        endRecovery();
        // Nothing of the input reaches this object once these return.
        m_backends.input->setEventHandler({});
        if (m_tapInstalled)
            m_backends.input->removeTap();
        if (m_backends.input->isRunning())
            m_backends.input->stop();
        m_tapInstalled = false;
    });
}

bool NightAudio::isMainThread() const {
    return QThread::currentThread() == m_mainContext->thread();
}

// Exceptions end here as log lines, so awaiting the public operations tells only that the job has
// run. Whether listening really began is read from snapshot().
QCoro::Task<> NightAudio::onQueue(std::function<void()> job) {
    try {
        // A named task, not a temporary: g++ 12 can destroy temporaries inside co_await twice.
        auto hop = m_queue.run(std::move(job));
        co_await hop;
    } catch (const std::exception& e) {
        qWarning("snore queue job failed: %s", e.what());
    } catch (...) {
        qWarning("snore queue job failed");
    }
}

QCoro::Task<> NightAudio::startSnore() {
    return onQueue([this] { startSnoreOnQueue(); });
}

QCoro::Task<> NightAudio::stopSnore() {
    return onQueue([this] { stopSnoreOnQueue(); });
}

QCoro::Task<> NightAudio::resetSnoreConfirmation() {
    return onQueue([this] { resetConfirmationOnQueue(); });
}

QCoro::Task<> NightAudio::prepareSessionForAlarm() {
    // m_snoreWanted is read inside the job because it is snore queue state. The recording category
    // is asked for only while snoring is wanted.
    return onQueue([this] { activateSession(m_snoreWanted); });
}

QCoro::Task<> NightAudio::drain() {
    // The queue is serial, so this empty job finishes only after the jobs queued before it.
    return onQueue([] {});
}

SnoreSnapshot NightAudio::snapshot() const {
    std::lock_guard lock(m_storedMutex);
    return m_stored;
}

void NightAudio::setListenHandler(ListenHandler handler) {
    std::lock_guard lock(m_handlerMutex);
    m_listenHandler = std::move(handler);
}

void NightAudio::tell(const QString& note) {
    ListenHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        // The handler is called on a copy, outside the lock, so it may itself call
        // setListenHandler without a deadlock. One being replaced at that moment can still receive
        // this note.
        handler = m_listenHandler;
    }
    if (handler)
        handler(note);
}

void NightAudio::store(const SnoreSnapshot& snapshot) {
    std::lock_guard lock(m_storedMutex);
    m_stored = snapshot;
}

SnoreListenState NightAudio::trackerState() const {
    return m_tracker.confirmed() ? SnoreListenState::confirmed : SnoreListenState::listening;
}

SnoreListenState NightAudio::listenState() const {
    return m_muted ? SnoreListenState::muted : trackerState();
}

// Drops the tally and the partly filled window together, so that sound from before an interruption
// is never counted with sound from after it.
void NightAudio::startOver(SnoreListenState state) {
    m_tracker.reset();
    m_windowing.clearWindow();
    store(stateOnly(state));
}

void NightAudio::publishTracker(SnoreListenState state, std::optional<float> rms) {
    SnoreSnapshot snapshot;
    snapshot.state = state;
    snapshot.confirmedForMs = m_tracker.confirmedForMs();
    snapshot.positives = m_tracker.positives();
    snapshot.windows = m_tracker.windowCount();
    // Without a fresh measurement the last published level stays in the snapshot.
    snapshot.rms = rms ? *rms : this->snapshot().rms;
    store(snapshot);
}

// When recording cannot be set up, it falls through to plain playback, so that a failure on the
// microphone's side does not keep the alarm from having a session to play in.
void NightAudio::activateSession(bool preferRecord) {
    AudioSession& session = *m_backends.session;
    if (preferRecord) {
        if (session.setCategory(AudioSession::Category::playAndRecord, true) && session.setActive()) {
            (void)session.overrideOutputToSpeaker(); // the earpiece is no use by the bed; failure is harmless
            return;
        }
    }
    (void)session.setCategory(AudioSession::Category::playback, false);
    (void)session.setActive();
}

// Safe to repeat: a running recording keeps its tally and only has its state published again. The
// checks go from permission to an available input to a recovery under way, and only then is the
// input touched.
void NightAudio::startSnoreOnQueue() {
    AudioInput& input = *m_backends.input;
    if (!input.isAuthorized()) {
        store(stateOnly(SnoreListenState::denied));
        return;
    }
    if (!m_backends.session->isInputAvailable()) {
        store(stateOnly(SnoreListenState::unavailable));
        return;
    }
    // A microphone being found again is tried at once.
    if (m_recovering) {
        retryOnQueue();
        return;
    }
    if (m_tapInstalled) {
        if (input.isRunning()) {
            m_snoreWanted = true;
            publishTracker(listenState(), std::nullopt);
            return;
        }
        // A tap left on an input that has stopped is taken off before installAndStart puts on a
        // new one.
        input.removeTap();
        m_tapInstalled = false;
    }

    activateSession(true);

    const AudioInputFormat format = input.inputFormat();
    // Written as a negated comparison so that a NaN rate is refused as well.
    if (!(format.sampleRate > 0) || format.channelCount <= 0) {
        store(stateOnly(SnoreListenState::unavailable));
        return;
    }
    // Buffers that arrive while the input starts are posted behind this job, so consume sees them
    // only after the tally is cleared and m_snoreWanted is set.
    if (installAndStart(format)) {
        m_snoreWanted = true;
        m_tracker.reset();
        m_windowing.clearWindow();
        store(stateOnly(SnoreListenState::listening));
    } else {
        store(stateOnly(SnoreListenState::unavailable));
        // A microphone the server lists but whose recording did not start (a hiccup) is tried again.
        m_recovering = true;
        m_retries = 0;
        scheduleRetry();
        tell(lostNote(QStringLiteral("the microphone's recording did not start")));
    }
}

// Expects that no tap is installed. On failure the tap is removed again, so m_tapInstalled stays
// true to the input. Success means only that the start was accepted; a recovery ends later, in
// recordingFrom.
bool NightAudio::installAndStart(AudioInputFormat format) {
    AudioInput& input = *m_backends.input;
    input.installTap(tapBufferFrames, format,
                     [weak = std::weak_ptr<int>(m_lifetime), this](const AudioInputBuffer& buffer) {
                         if (weak.lock())
                             enqueue(buffer);
                     });
    m_tapInstalled = true;
    input.prepare();
    if (input.start())
        return true;
    input.removeTap();
    m_tapInstalled = false;
    return false;
}

void NightAudio::inputEventOnQueue(const AudioInputNotice& notice) {
    if (!m_tapInstalled)
        return; // from a recording already let go
    switch (notice.event) {
    case AudioInputEvent::lost:
        // Nothing of the lost recording is touched again: a fresh one is made for every try.
        m_backends.input->removeTap();
        m_tapInstalled = false;
        m_muted = false;
        m_switchingBack = false;
        // A loss during a recovery only arms the next try: the user was already told, and
        // m_retries keeps its count so the delays go on from where they were.
        if (m_recovering) {
            scheduleRetry();
            return;
        }
        if (!m_snoreWanted)
            return;
        // The snapshot already says unavailable when the handler gets the note.
        beginRecovery();
        tell(lostNote(notice.reason));
        return;
    case AudioInputEvent::recording:
        recordingFrom(notice.source);
        return;
    case AudioInputEvent::muted:
    case AudioInputEvent::unmuted:
        muteChanged(notice.event == AudioInputEvent::muted, notice.source);
        return;
    case AudioInputEvent::microphoneChanged:
        microphoneChanged(notice.source);
        return;
    }
}

// The same event has three meanings: an ordinary start, which gives no note, the end of a
// recovery, or the end of a switch back to the first microphone. The first name seen is kept until
// stopSnoreOnQueue clears it.
void NightAudio::recordingFrom(const AudioInputSource& source) {
    m_microphone = source.name;
    if (m_firstMicrophone.isEmpty())
        m_firstMicrophone = source.name;
    if (m_recovering) {
        endRecovery();
        // Needed when the very first start failed, since startSnoreOnQueue sets the flag only on
        // success.
        m_snoreWanted = true;
        startOver(SnoreListenState::listening);
        tell(listeningAgainNote(source.description));
        return;
    }
    if (std::exchange(m_switchingBack, false))
        tell(switchedBackNote(source.description));
}

// Zeros from a muted microphone are no verdict on the sleeper: nothing is counted until it is unmuted.
void NightAudio::muteChanged(bool muted, const AudioInputSource& source) {
    // A repeated notice must not wipe the tally or send a second note.
    if (muted == m_muted)
        return;
    m_muted = muted;
    if (!m_snoreWanted)
        return;
    startOver(muted ? SnoreListenState::muted : SnoreListenState::listening);
    tell(muted ? mutedNote(source.description) : unmutedNote(source.description));
}

// The night's first microphone, chosen by the server again while another stands in for it (it was
// plugged back in), is where listening goes back to.
void NightAudio::microphoneChanged(const AudioInputSource& source) {
    // With A as the first microphone and B recording now, only a notice naming A goes on. One
    // naming B, or naming A while A is recording, changes nothing; nor does a second one while the
    // switch is under way.
    if (m_recovering || !m_snoreWanted || m_switchingBack || source.name != m_firstMicrophone ||
        m_microphone == m_firstMicrophone)
        return;
    AudioInput& input = *m_backends.input;
    input.removeTap();
    m_tapInstalled = false;
    m_muted = false;
    const AudioInputFormat format = input.inputFormat();
    if (format.sampleRate > 0 && format.channelCount > 0 && installAndStart(format)) {
        // Stays set until recordingFrom sees the recording begin and sends the note, so the user
        // is not told of a switch that has only been requested.
        m_switchingBack = true;
        startOver(SnoreListenState::listening);
        return;
    }
    beginRecovery();
    tell(lostNote(QStringLiteral("the microphone %1 did not start").arg(source.description)));
}

// Nothing can be heard until the microphone is back: a confirmation from before must not ring.
void NightAudio::beginRecovery() {
    m_recovering = true;
    m_retries = 0;
    startOver(SnoreListenState::unavailable);
    scheduleRetry();
}

void NightAudio::scheduleRetry() {
    // Keeps at most one retry timer pending.
    if (m_retryTimer)
        m_scheduler.cancel(*m_retryTimer);
    // The first wait uses entry 0, the wait after one try entry 1, and past the end the last entry
    // repeats, so the tries never run out. retryDelays must not be empty, or the subtraction would
    // wrap around.
    const Scheduler::Duration delay = retryDelays[std::min(m_retries, retryDelays.size() - 1)];
    // The timer fires in the main context and only hands the try over to the snore queue.
    m_retryTimer = m_scheduler.schedule(delay, m_mainContext.get(), [weak = std::weak_ptr<int>(m_lifetime), this] {
        if (weak.lock())
            m_queue.post([this] { retryOnQueue(); });
    });
}

void NightAudio::retryOnQueue() {
    // A try made early, by a new start or after an alarm, replaces the one the timer was waiting
    // for.
    if (m_retryTimer) {
        m_scheduler.cancel(*m_retryTimer);
        m_retryTimer.reset();
    }
    // The recovery may have ended between the timer firing and this job running.
    if (!m_recovering)
        return;
    // Counted before any rescheduling below, so the next wait uses the following delay.
    ++m_retries;
    // An earlier try can have started without a recording ever being reported; its tap goes first.
    if (m_tapInstalled) {
        m_backends.input->removeTap();
        m_tapInstalled = false;
    }
    if (!m_backends.session->isInputAvailable()) {
        scheduleRetry();
        return;
    }
    activateSession(true);
    const AudioInputFormat format = m_backends.input->inputFormat();
    if (!(format.sampleRate > 0) || format.channelCount <= 0 || !installAndStart(format)) {
        scheduleRetry();
        return;
    }
    // The input's word decides: recording ends the recovery, a loss tries again later.
}

// Harmless when no recovery is under way. A retry job already posted finds m_recovering false and
// does nothing.
void NightAudio::endRecovery() {
    m_recovering = false;
    m_retries = 0;
    if (m_retryTimer) {
        m_scheduler.cancel(*m_retryTimer);
        m_retryTimer.reset();
    }
}

void NightAudio::stopSnoreOnQueue() {
    // Buffers still waiting in the queue are dropped by consume once this is false.
    m_snoreWanted = false;
    m_muted = false;
    m_switchingBack = false;
    // Forgotten so that the next listening session takes its own first microphone.
    m_firstMicrophone.clear();
    m_microphone.clear();
    endRecovery();
    if (m_tapInstalled) {
        m_backends.input->removeTap();
        m_tapInstalled = false;
    }
    if (m_backends.input->isRunning())
        m_backends.input->stop();
    m_tracker.reset();
    m_windowing.clearWindow();
    store(SnoreSnapshot::off);
}

void NightAudio::resetConfirmationOnQueue() {
    // The level and the partly filled window are kept: listening goes on, and only the evidence
    // for a confirmation is thrown away.
    m_tracker.reset();
    // A snapshot saying off, denied or unavailable stays as it is.
    if (!m_snoreWanted)
        return;
    SnoreSnapshot snapshot = this->snapshot();
    // What the microphone really does: one being found again, or muted, does not listen.
    snapshot.state = m_recovering ? SnoreListenState::unavailable : listenState();
    snapshot.confirmedForMs = 0;
    snapshot.positives = 0;
    store(snapshot);
}

// Runs on whichever thread delivers the buffer, so it touches no listening state. The job owns its
// own copy of the samples and does not depend on the buffer after this returns.
void NightAudio::enqueue(const AudioInputBuffer& buffer) {
    if (!buffer.samples || buffer.frameLength <= 0 || !(buffer.sampleRate > 0) || buffer.channelCount <= 0)
        return;
    std::vector<float> firstChannel(static_cast<std::size_t>(buffer.frameLength));
    const auto stride = static_cast<std::size_t>(buffer.channelCount);
    // Samples are interleaved: with two channels and three frames, indices 0, 2 and 4 are taken.
    for (std::size_t i = 0; i < firstChannel.size(); ++i)
        firstChannel[i] = buffer.samples[i * stride];
    m_queue.post(
        [this, samples = std::move(firstChannel), rate = buffer.sampleRate] { consume(samples, rate); });
}

void NightAudio::consume(const std::vector<float>& samples, double sampleRate) {
    // Checked when the job runs, not when the buffer arrived, so a stop, mute or loss handled in
    // between also discards older sound.
    if (!m_snoreWanted || m_muted || m_recovering)
        return;
    if (m_scheduler.uptimeMilliseconds() < m_pauseUntilMs)
        return;
    const double step = SnoreWindowing::step(sampleRate);
    if (!(step > 0))
        return;
    if (!m_windowing.feed(samples, step))
        return;
    // The window is full: the rest of this buffer, and everything in the next 200 ms, is dropped.
    const SnoreFeatures features = SnoreHeuristics::analyze(m_windowing.window());
    m_tracker.onWindow(features.snoreLike, m_scheduler.uptimeMilliseconds());
    // trackerState is enough here, as a muted microphone has already returned above.
    publishTracker(trackerState(), features.rms);
    m_windowing.clearWindow();
    // The clock is read again, so the pause counts from the end of the analysis.
    m_pauseUntilMs = m_scheduler.uptimeMilliseconds() + pauseAfterWindowMs;
}

// Vibration begins before the siren is made, so an alarm whose sound fails still vibrates. Calling
// it again while an alarm plays replaces the siren, the vibration timer and the handler.
void NightAudio::playAlarmOnMain(SilentHandler silent) {
    Q_ASSERT_X(isMainThread(), "NightAudio::playAlarmOnMain", "called off the main thread");
    // The assertion above is compiled out of release builds; this check still refuses the call
    // there.
    if (!isMainThread()) {
        qCritical("NightAudio::playAlarmOnMain called off the main thread");
        return;
    }
    activateSession(false);
    m_alarmPlaying = true;
    m_silent = std::move(silent);
    beginVibrate();
    stopSiren();
    std::unique_ptr<AlarmSound> sound = m_backends.player->make(Siren::sirenWAV());
    if (!sound) {
        reportSilent(QStringLiteral("the siren's sound could not be made"));
        return;
    }
    sound->setNumberOfLoops(-1);
    sound->setVolume(1.0f);
    sound->prepareToPlay();
    // Later failures of this sound come here; the sound itself keeps trying.
    sound->setFailureHandler([this, current = sound.get()](const QString& reason) {
        // A failure from a sound that was since stopped or replaced is ignored.
        if (m_alarmPlaying && m_player.get() == current)
            reportSilent(reason);
    });
    // Stored before play(), so a failure reported during that call already matches m_player.
    m_player = std::move(sound);
    if (!m_player->play())
        reportSilent(QStringLiteral("the siren did not start"));
}

void NightAudio::reportSilent(const QString& reason) {
    // Once per alarm: a siren that fails again and again on its retries says so only the first time.
    SilentHandler silent = std::exchange(m_silent, {});
    if (silent)
        silent(reason);
}

void NightAudio::beginVibrate() {
    // A second alarm start must not leave two timers vibrating.
    if (m_vibrateTimer)
        m_scheduler.cancel(*m_vibrateTimer);
    // The first vibration comes at once; the timer supplies the later ones.
    m_backends.vibrator->vibrate();
    m_vibrateTimer = m_scheduler.schedule(
        vibrationPeriod, m_mainContext.get(),
        [this] {
            if (m_alarmPlaying)
                m_backends.vibrator->vibrate();
        },
        true);
}

// May be called from any thread: the alarm's state is changed in the main context and the
// listening state on the snore queue. Off the main thread both parts are only queued when this
// returns.
void NightAudio::stopAlarm() {
    if (isMainThread())
        stopAlarmOnMain();
    else
        QMetaObject::invokeMethod(
            m_mainContext.get(), [this] { stopAlarmOnMain(); }, Qt::QueuedConnection);
    m_queue.post([this] { resumeListeningOnQueue(); });
}

void NightAudio::stopAlarmOnMain() {
    m_alarmPlaying = false;
    // Cleared so that the ended alarm can no longer report itself silent.
    m_silent = {};
    if (m_vibrateTimer) {
        m_scheduler.cancel(*m_vibrateTimer);
        m_vibrateTimer.reset();
    }
    stopSiren();
}

void NightAudio::stopSiren() {
    if (m_player) {
        m_player->stop();
        m_player.reset();
    }
}

void NightAudio::resumeListeningOnQueue() {
    // A microphone being found again is tried at once: the alarm may have held it.
    if (m_recovering) {
        retryOnQueue();
        return;
    }
    if (!m_snoreWanted)
        return;
    // Without a tap there is nothing to restart, so the whole start is gone through again.
    if (!m_tapInstalled) {
        startSnoreOnQueue();
        return;
    }
    AudioInput& input = *m_backends.input;
    // The tap is still in place, so starting the input again is enough, and the tally gathered
    // before the alarm is kept.
    if (input.isRunning() || input.start())
        return;
    // The microphone is dead: it is found again like one the server dropped.
    input.removeTap();
    m_tapInstalled = false;
    beginRecovery();
    tell(lostNote(QStringLiteral("the microphone did not start again after the alarm")));
}

SoundOutputState NightAudio::soundOutput() const {
    return m_backends.volume->outputState();
}

float NightAudio::outputVolume() const {
    // An unknown volume counts as full volume.
    return m_backends.volume->outputVolume().value_or(1.0f);
}

} // namespace somvale
