#pragma once

namespace somvale {

// The two system sounds the guard plays, by their platform numbers.
enum class SystemSound { alertTone = 1007, vibrate = 4095 };

// The controller may rely on: play() returns at once (the sound plays on by itself) and never fails
// visibly. GUI thread only.
class SystemSounds {
public:
    virtual ~SystemSounds() = default;

    virtual void play(SystemSound sound) = 0;
};

} // namespace somvale
