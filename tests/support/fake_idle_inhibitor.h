/*
 * Stands in for the idle inhibitor by logging each requested value, repeats included, and
 * reporting the latest one back, false before the first call.
 */
#pragma once

#include "platform/desktop/idle_inhibitor.h"

#include <QList>

namespace somvale::test {

class FakeIdleInhibitor final : public IdleInhibitor {
public:
    // Records: every call's argument, in order.
    QList<bool> calls;

    void setIdleTimerDisabled(bool disabled) override {
        calls.append(disabled);
        m_disabled = disabled;
    }
    bool isIdleTimerDisabled() const override { return m_disabled; }

private:
    bool m_disabled = false;
};

} // namespace somvale::test
