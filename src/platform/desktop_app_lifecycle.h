#pragma once

#include "platform/app_lifecycle.h"
#include "platform/lifecycle_mapping.h"

#include <QDBusConnection>
#include <QPointer>
#include <QVariantMap>
#include <QWindow>

namespace somvale {

// The lifecycle of a desktop program: the main window's visibility and minimised state, the session
// lock as logind (LockedHint of our session, on the system bus) or the screen saver (ActiveChanged, on
// the session bus) reports it, whichever the system has, and Qt's suspended state where a platform has
// one. The buses are passed in so that tests can use a private bus. GUI thread only.
class DesktopAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    DesktopAppLifecycle(QDBusConnection sessionBus, QDBusConnection systemBus, QObject* parent = nullptr);

    LifecyclePhase phase() const override { return m_phase; }

    // The main window to follow. Until one is set, after it is destroyed, and while it has not been
    // shown for the first time (the program is starting), the window counts as shown.
    void setWindow(QWindow* window);

private Q_SLOTS:
    void onScreenSaverActiveChanged(bool active);
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated);

private:
    void watchScreenSaver();
    void findLogindSession();
    void readLockedHint();
    void refresh();

    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
    QPointer<QWindow> m_window;
    bool m_windowShown = false;
    QString m_sessionPath;
    bool m_screenSaverActive = false;
    bool m_lockedHint = false;
    LifecyclePhase m_phase = LifecyclePhase::active;
};

} // namespace somvale
