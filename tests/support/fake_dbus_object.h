#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QList>
#include <QMutex>

#include <functional>

namespace somvale::test {

// A D-Bus object whose methods the test scripts: each "interface.method" maps to a handler that gives
// the reply arguments, or throws FakeDBusError for an error reply. Every call is recorded. Unknown
// methods answer org.freedesktop.DBus.Error.UnknownMethod. Handlers may run on Qt's D-Bus thread, so
// the records are behind a mutex; read them with calls().
class FakeDBusObject : public QDBusVirtualObject {
public:
    using Handler = std::function<QList<QVariant>(const QDBusMessage& call)>;

    // Registers the object at `path` on `connection` (and keeps the connection for signals).
    FakeDBusObject(QDBusConnection connection, QString path);
    ~FakeDBusObject() override;

    void on(const QString& interface, const QString& method, Handler handler);
    // Emits a signal from this object's path.
    void emitSignal(const QString& interface, const QString& name, const QList<QVariant>& arguments);

    [[nodiscard]] QList<QDBusMessage> calls() const;
    [[nodiscard]] QList<QDBusMessage> calls(const QString& method) const;
    [[nodiscard]] bool isRegistered() const { return m_registered; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

protected:
    QDBusConnection m_connection;

private:
    QString m_path;
    bool m_registered = false;
    mutable QMutex m_mutex;
    QHash<QString, Handler> m_handlers;
    QList<QDBusMessage> m_calls;
};

// Thrown by a handler to answer with a D-Bus error.
struct FakeDBusError {
    QString name;
    QString message;
};

} // namespace somvale::test
