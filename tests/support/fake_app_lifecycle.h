#pragma once

#include "platform/desktop/app_lifecycle.h"

namespace somvale::test {

// A lifecycle the test moves by hand. setPhase() emits phaseChanged synchronously, like a window event.
class FakeAppLifecycle final : public AppLifecycle {
public:
    explicit FakeAppLifecycle(LifecyclePhase initial = LifecyclePhase::active)
        : m_phase(initial) {}

    // Records.
    mutable int phaseReads = 0;

    LifecyclePhase phase() const override {
        ++phaseReads;
        return m_phase;
    }

    void setPhase(LifecyclePhase next) {
        if (next == m_phase)
            return;
        const LifecyclePhase old = m_phase;
        m_phase = next;
        Q_EMIT phaseChanged(old, next);
    }

private:
    LifecyclePhase m_phase;
};

} // namespace somvale::test
