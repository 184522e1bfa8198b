#pragma once

#include "platform/desktop/idle_inhibitor.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QPointer>

#include <optional>

namespace somvale {

// Keeps the screen on through org.freedesktop.ScreenSaver Inhibit/UnInhibit on the given bus, normally
// the session bus. The calls go out without waiting; an inhibit that is answered after the caller
// switched it off again is released at once. The service drops an inhibit when our bus connection
// closes, so it also ends when the program exits. GUI thread only.
class ScreenSaverInhibitor final : public QObject, public IdleInhibitor {
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(QDBusConnection bus, QString appName = QStringLiteral("Somvale"),
                                  QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    void setIdleTimerDisabled(bool disabled) override;
    bool isIdleTimerDisabled() const override { return m_wanted; }

private:
    void inhibit();
    void release();
    void takeInhibitReply(const QDBusMessage& reply);

    QDBusConnection m_bus;
    QString m_appName;
    bool m_wanted = false;
    // The Inhibit call on its way, if any.
    QPointer<QDBusPendingCallWatcher> m_pending;
    std::optional<quint32> m_cookie;
};

} // namespace somvale
