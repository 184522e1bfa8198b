#pragma once

namespace somvale {

// The controller may rely on: setIdleTimerDisabled(true) keeps the screen on until it is called with
// false or the program exits; any sequence of calls is harmless (twice off, off before on, no service),
// and the call never blocks. GUI thread only.
class IdleInhibitor {
public:
    virtual ~IdleInhibitor() = default;

    virtual void setIdleTimerDisabled(bool disabled) = 0;
    [[nodiscard]] virtual bool isIdleTimerDisabled() const = 0;
};

} // namespace somvale
