#pragma once

#include "platform/desktop/notifier.h"
#include "support/call_gate.h"

#include <QStringList>

#include <vector>

namespace somvale::test {

// A notification centre whose answers the test sets. Each kind of call has its own gate; the answer is
// read from the knobs when the gate lets the call through.
class FakeNotifier final : public Notifier {
public:
    // Knobs.
    NotificationAuthorization status = NotificationAuthorization::authorized;
    // The answer to requestAuthorization(); a set error wins over it.
    bool allowOnRequest = true;
    std::optional<QString> requestError;
    // When true, a request that answers moves `status` to authorized or denied.
    bool requestDecides = true;
    bool postFails = false;

    // Gates.
    CallGate statusGate;
    CallGate requestGate;
    CallGate postGate;
    CallGate withdrawGate;

    // Records.
    int statusCalls = 0;
    int requestCalls = 0;
    // Every post in the order it was made, whether or not it was accepted.
    std::vector<LocalNotification> posts;
    // The identifiers of the posts that were accepted, in the order they finished.
    QStringList delivered;
    // Calls begun and not yet answered.
    int pendingCalls = 0;

    QCoro::Task<NotificationAuthorization> authorizationStatus() override;
    QCoro::Task<NotificationPermissionAnswer> requestAuthorization() override;
    QCoro::Task<bool> post(LocalNotification notification) override;
    QCoro::Task<> withdraw(QString identifier) override;
    void setServerAppeared(std::function<void()> appeared) override { m_appeared = std::move(appeared); }

    // Every withdrawal, in the order it was asked for.
    QStringList withdrawn;

    // A server comes onto the bus: the callback runs on the next event-loop turn.
    void serverAppears();

private:
    std::function<void()> m_appeared;
};

} // namespace somvale::test
