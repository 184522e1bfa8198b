#pragma once

namespace somvale {

// One short vibration of the device. Main thread only.
class Vibrator {
public:
    virtual ~Vibrator() = default;
    virtual void vibrate() = 0;
};

// A desktop has no vibration motor: vibrating does nothing.
class NoVibrator final : public Vibrator {
public:
    void vibrate() override;
};

} // namespace somvale
