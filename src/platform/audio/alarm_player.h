#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace somvale {

// One sound made from an in-memory WAV file. Main thread only.
class AlarmSound {
public:
    virtual ~AlarmSound() = default;

    // -1 loops without end; n ≥ 0 plays the sound n + 1 times.
    virtual void setNumberOfLoops(int loops) = 0;
    // 0 to 1.
    virtual void setVolume(float volume) = 0;
    virtual void prepareToPlay() = 0;
    // Whether playback started, or (for a player whose output answers later) was begun.
    virtual bool play() = 0;
    virtual void stop() = 0;
    // Called on the main thread, with the system's reason, each time a sound that is playing or being
    // started cannot play. A sound that answers at once through play() never calls it.
    virtual void setFailureHandler(std::function<void(const QString& reason)> handler) { (void)handler; }
};

// Makes sounds from WAV data. Main thread only.
class AlarmPlayer {
public:
    virtual ~AlarmPlayer() = default;

    // Null when the data is not a WAV file this player can play.
    [[nodiscard]] virtual std::unique_ptr<AlarmSound> make(const QByteArray& wav) = 0;
};

} // namespace somvale
