/*
 * Plays the login manager on D-Bus with three objects: the manager, the session and its "auto"
 * alias. The constructor installs handlers that read flags set by the test and throw a
 * FakeDBusError to refuse a call. Setters change those flags, and the two state setters also emit
 * the matching signal. Inhibitor locks are tracked by pipes whose read ends stay here, so
 * inhibitors() works out who still holds one at the moment it is asked. m_mutex guards the flags
 * and lists that handlers and test methods share.
 */
#include "fake_logind.h"

#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QMutexLocker>
#include <QVariantMap>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace somvale::test {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

// The objects are built from m_connection, not from the moved-from parameter, so m_connection has
// to stay declared before them.
FakeLogind::FakeLogind(QDBusConnection connection)
    : m_connection(std::move(connection))
    , m_manager(std::make_unique<FakeDBusObject>(m_connection, QStringLiteral("/org/freedesktop/login1")))
    , m_session(std::make_unique<FakeDBusObject>(m_connection, sessionPath))
    , m_autoSession(std::make_unique<FakeDBusObject>(
          m_connection, QStringLiteral("/org/freedesktop/login1/session/auto"))) {
    m_manager->on(managerInterface, QStringLiteral("GetSession"), [](const QDBusMessage& call) {
        if (call.arguments().value(0).toString() != QStringLiteral("auto"))
            throw FakeDBusError{QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                                QStringLiteral("no such session")};
        return QList<QVariant>{QVariant::fromValue(QDBusObjectPath(sessionPath))};
    });
    m_manager->on(propertiesInterface, QStringLiteral("Get"), [this](const QDBusMessage& call) {
        // Get carries the interface name, then the property name; only the second is checked. The
        // value goes back inside a QDBusVariant because Get's reply is typed as a variant.
        if (call.arguments().value(1).toString() != QStringLiteral("PreparingForSleep"))
            throw FakeDBusError{QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                QStringLiteral("unknown property")};
        QMutexLocker lock(&m_mutex);
        return QList<QVariant>{QVariant::fromValue(QDBusVariant(m_preparingForSleep))};
    });
    m_manager->on(managerInterface, QStringLiteral("Inhibit"), [this](const QDBusMessage& call) {
        const QList<QVariant> args = call.arguments();
        QMutexLocker lock(&m_mutex);
        bool refused = m_refuseInhibit;
        // Each kind in the colon-separated list is tested with the mode. After
        // refuseInhibitOf("sleep", "block"), a "sleep:idle" request in mode "block" yields
        // "sleep/block" and is refused, while mode "delay" yields "sleep/delay" and passes.
        // value() gives an empty string for a missing argument, so a short call still reaches the
        // size check below.
        for (const QString& what : args.value(0).toString().split(QLatin1Char(':')))
            refused = refused || m_refusedKinds.contains(what + QLatin1Char('/') + args.value(3).toString());
        if (refused)
            throw FakeDBusError{QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                QStringLiteral("inhibiting refused by the test")};
        int ends[2];
        // The argument count is tested first, so a malformed call opens no pipe. O_CLOEXEC keeps
        // programs started by this process from inheriting an end; an inherited write end would
        // make a released lock look held.
        if (args.size() != 4 || ::pipe2(ends, O_CLOEXEC) != 0)
            throw FakeDBusError{QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                QStringLiteral("Inhibit takes what, who, why and mode")};
        const FakeInhibitor inhibitor{args.at(0).toString(), args.at(1).toString(), args.at(2).toString(),
                                      args.at(3).toString(), true};
        // The read end stays open until the destructor; the stored held flag is just a starting
        // value that inhibitors() replaces in its copies.
        m_inhibitors.append({inhibitor, ends[0]});
        // The reply carries a copy; ours goes, so that only the caller's copies keep the lock.
        const QDBusUnixFileDescriptor handedOut(ends[1]);
        ::close(ends[1]);
        return QList<QVariant>{QVariant::fromValue(handedOut)};
    });
    answerAsSession(*m_session);
    answerAsSession(*m_autoSession);
    // The service name is claimed last, and only if all three objects registered, so a client that
    // sees the name finds the handlers in place.
    m_running = m_manager->isRegistered() && m_session->isRegistered() && m_autoSession->isRegistered() &&
                m_connection.registerService(serviceName);
}

FakeLogind::~FakeLogind() {
    if (m_running)
        m_connection.unregisterService(serviceName);
    for (const auto& [inhibitor, readEnd] : std::as_const(m_inhibitors))
        ::close(readEnd);
}

QList<FakeInhibitor> FakeLogind::inhibitors() const {
    QMutexLocker lock(&m_mutex);
    QList<FakeInhibitor> all;
    for (const auto& [inhibitor, readEnd] : m_inhibitors) {
        FakeInhibitor now = inhibitor;
        // The read end of a pipe hangs up once no write end is open anywhere.
        pollfd check{readEnd, POLLIN, 0};
        // A zero timeout makes poll return at once. With a write end open and nothing written it
        // returns 0, so held is true; once the last write end closes it returns 1 with POLLHUP, so
        // held is false.
        now.held = ::poll(&check, 1, 0) == 0 || !(check.revents & POLLHUP);
        all.append(now);
    }
    return all;
}

QList<FakeInhibitor> FakeLogind::held(const QString& mode) const {
    QList<FakeInhibitor> matching;
    // inhibitors() takes m_mutex itself. Locking it here as well would deadlock, since QMutex is
    // not recursive.
    for (const FakeInhibitor& inhibitor : inhibitors())
        if (inhibitor.held && inhibitor.mode == mode)
            matching.append(inhibitor);
    return matching;
}

void FakeLogind::refuseInhibit(bool refuse) {
    QMutexLocker lock(&m_mutex);
    // Affects later requests; locks already handed out stay as they are. Passing false does not
    // clear the kinds added by refuseInhibitOf(), which pile up for the object's lifetime.
    m_refuseInhibit = refuse;
}

void FakeLogind::refuseInhibitOf(const QString& what, const QString& mode) {
    QMutexLocker lock(&m_mutex);
    m_refusedKinds.append(what + QLatin1Char('/') + mode);
}

// Installed on both session objects, so the session path and its alias answer from the same
// m_locked and m_refuseBrightness.
void FakeLogind::answerAsSession(FakeDBusObject& object) {
    object.on(propertiesInterface, QStringLiteral("Get"), [this](const QDBusMessage& call) {
        if (call.arguments().value(1).toString() != QStringLiteral("LockedHint"))
            throw FakeDBusError{QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                QStringLiteral("unknown property")};
        QMutexLocker lock(&m_mutex);
        return QList<QVariant>{QVariant::fromValue(QDBusVariant(m_locked))};
    });
    object.on(sessionInterface, QStringLiteral("SetBrightness"), [this](const QDBusMessage&) {
        QMutexLocker lock(&m_mutex);
        if (m_refuseBrightness)
            throw FakeDBusError{QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                QStringLiteral("not the session's seat")};
        return QList<QVariant>{};
    });
}

void FakeLogind::setLockedHint(bool locked) {
    {
        // The value is stored before the signal goes out, so a client that reacts with Get reads
        // the new state. The inner scope frees the mutex first, so that Get's handler can take it.
        QMutexLocker lock(&m_mutex);
        m_locked = locked;
    }
    QVariantMap changed{{QStringLiteral("LockedHint"), locked}};
    // Sent from the session's real path alone, not from the alias. The arguments are the
    // interface, the changed values and an empty list of invalidated properties.
    m_session->emitSignal(propertiesInterface, QStringLiteral("PropertiesChanged"),
                          {sessionInterface, changed, QStringList()});
}

void FakeLogind::setPreparingForSleep(bool sleeping) {
    {
        QMutexLocker lock(&m_mutex);
        m_preparingForSleep = sleeping;
    }
    m_manager->emitSignal(managerInterface, QStringLiteral("PrepareForSleep"), {sleeping});
}

void FakeLogind::refuseBrightness(bool refuse) {
    QMutexLocker lock(&m_mutex);
    m_refuseBrightness = refuse;
}

} // namespace somvale::test
