#pragma once

#include "platform/desktop/app_lifecycle.h"

#include <QDBusConnection>

namespace somvale {

// The lifecycle of a desktop program. The guard stays active while the program runs: a minimised or
// covered window, the screen saver and a locked session are how a sleeper darkens the room, and the
// camera keeps working through all of them, so none of them is followed (nor Qt's focus-based
// application state). Only the machine going to sleep takes the camera away: logind's
// PrepareForSleep(true) on the system bus is the background, PrepareForSleep(false) is coming back.
// The bus is passed in so that tests can use a private one. GUI thread only.
class DesktopAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    explicit DesktopAppLifecycle(QDBusConnection systemBus, QObject* parent = nullptr);

    LifecyclePhase phase() const override { return m_phase; }

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);

private:
    QDBusConnection m_systemBus;
    LifecyclePhase m_phase = LifecyclePhase::active;
};

} // namespace somvale
