#pragma once

#include "platform/audio/sound_output_state.h"
#include "policies/snore_snapshot.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace somvale {

// The snore listener and the siren as the controller uses them. Asynchronous operations resume the
// caller on its thread through the event queue, in call order; none of them throws: the outcome of
// listening shows only in the snapshot.
class NightAudioService {
public:
    virtual ~NightAudioService() = default;

    // The latest published snapshot; never waits.
    [[nodiscard]] virtual SnoreSnapshot snapshot() const = 0;
    // What the listener says by itself during a night, on any thread, each told once per change:
    // - "lost:" and the system's reason: the microphone went (also when its recording was moved off
    //   it); the snapshot is unavailable until one is back;
    // - "listening-again:" and the description of the microphone that now listens (none after the
    //   colon, or no colon, when it is not known);
    // - "switched-back:" and its description: the night's first microphone is back and listens
    //   instead of the one that stood in for it;
    // - "muted:" and "unmuted:" with the microphone's description: it was muted (the snapshot is
    //   muted until it is unmuted), and unmuted (listening again).
    virtual void setListenHandler(std::function<void(const QString& note)> handler) { (void)handler; }
    virtual QCoro::Task<> startSnore() = 0;
    virtual QCoro::Task<> stopSnore() = 0;
    // Forgets the tracker's verdicts; a confirmed snapshot goes back to listening with nothing confirmed.
    virtual QCoro::Task<> resetSnoreConfirmation() = 0;
    // Readies the audio session for the siren; errors are swallowed.
    virtual QCoro::Task<> prepareSessionForAlarm() = 0;
    // GUI thread only. Starts the vibration and the looping siren, which keeps trying to play until
    // stopAlarm(). `silent` runs on the GUI thread, at most once per call, with the system's reason,
    // the first time the siren cannot play (the vibration goes on until stopAlarm()).
    virtual void playAlarmOnMain(std::function<void(const QString& reason)> silent) = 0;
    // Returns at once; silences siren and vibration, then lets listening resume when it is wanted.
    virtual void stopAlarm() = 0;
    // The media output volume, 0 to 1; an unknown volume reads as 1.
    [[nodiscard]] virtual float outputVolume() const = 0;
    // Whether the siren has an output now; never waits.
    [[nodiscard]] virtual SoundOutputState soundOutput() const = 0;
};

} // namespace somvale
