#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QWindow>

namespace somvale {

// One window per user. The running program owns the name org.somvale.Somvale on the session bus (the
// desktop entry's id) and answers org.freedesktop.Application.Activate there by bringing its window to
// the front, so a second launch, which the single-instance lock refuses, can show the first instead of
// leaving it minimised behind a message nobody sees.
class OneWindow final : public QDBusVirtualObject {
public:
    static constexpr char busName[] = "org.somvale.Somvale";
    static constexpr char objectPath[] = "/org/somvale/Somvale";
    static constexpr char interfaceName[] = "org.freedesktop.Application";
    // How long a second launch waits for the running program's answer.
    static constexpr int askTimeoutMs = 3000;

    // Serves `window` on `bus`; `onScreen` is false where the window is drawn offscreen (a board without
    // a display, a service), so that there is nothing to show. The name is asked for without waiting for
    // the bus's answer.
    OneWindow(QDBusConnection bus, QWindow* window, bool onScreen);
    ~OneWindow() override;
    OneWindow(const OneWindow&) = delete;
    OneWindow& operator=(const OneWindow&) = delete;

    // The error the running program answers with when its window is offscreen.
    static constexpr char noWindowError[] = "org.somvale.Somvale.Error.NoWindow";

    enum class Answer {
        shown,    // the window is in front
        noWindow, // the running program has no window on a screen
        none,     // no answer: no bus, no program on it, or no answer in time
    };
    // From a refused second launch: asks the running program on `bus` to bring its window to the front,
    // waiting `timeoutMs` at most.
    [[nodiscard]] static Answer askRunningToShow(QDBusConnection bus, int timeoutMs);

    [[nodiscard]] QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection m_bus;
    QPointer<QWindow> m_window;
    bool m_onScreen = true;
};

} // namespace somvale
