/*
 * Turns an on/off wish into Inhibit and UnInhibit calls, paired by the cookie that the Inhibit
 * reply carries. m_wanted is the latest wish, m_pending the request on its way and m_cookie the
 * inhibit held. The wish may change while a request is pending, so the reply handler looks at
 * m_wanted again before keeping the cookie.
 */
#include "platform/desktop/screen_saver_inhibitor.h"

#include "platform/desktop/dbus_reply.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>

namespace somvale {

namespace {

Q_LOGGING_CATEGORY(logInhibitor, "somvale.inhibitor")

QDBusMessage screenSaverCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection bus, QString appName, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_appName(std::move(appName)) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    m_wanted = false;
    // An inhibit still on its way would outlive us until the program exits: wait (briefly, the call
    // has a time-out) for its cookie so that it can be released now.
    if (m_pending) {
        // Disconnected first so that the lambda cannot handle the same reply a second time. As
        // m_wanted is already false, takeInhibitReply() releases the cookie itself, and the
        // release() below then finds none.
        disconnect(m_pending, nullptr, this, nullptr);
        m_pending->waitForFinished();
        takeInhibitReply(m_pending->reply());
    }
    release();
}

void ScreenSaverInhibitor::setIdleTimerDisabled(bool disabled) {
    m_wanted = disabled;
    // On, off and on again during one pending call sends no second Inhibit: the reply finds
    // m_wanted true and its cookie is kept.
    if (disabled && !m_cookie && !m_pending)
        inhibit();
    else if (!disabled)
        release();
}

void ScreenSaverInhibitor::inhibit() {
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << m_appName << QStringLiteral("Guarding a sleeper");
    m_pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, desktopCallTimeoutMs), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, [this]() {
        QDBusPendingCallWatcher* watcher = m_pending;
        m_pending = nullptr;
        watcher->deleteLater();
        takeInhibitReply(watcher->reply());
    });
}

void ScreenSaverInhibitor::takeInhibitReply(const QDBusMessage& reply) {
    // A failure leaves neither cookie nor pending call, so the next setIdleTimerDisabled(true)
    // asks again; m_wanted stays as it was.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(logInhibitor) << "no screen saver inhibit:" << reply.errorName();
        return;
    }
    m_cookie = reply.arguments().first().toUInt();
    if (!m_wanted)
        release();
}

void ScreenSaverInhibitor::release() {
    // Tests whether a cookie is present, not its value: a cookie of 0 is released like any other.
    if (!m_cookie)
        return;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << *m_cookie;
    m_cookie.reset();
    // Sent without waiting for the answer: nothing depends on it.
    m_bus.send(call);
}

} // namespace somvale
