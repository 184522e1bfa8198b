/*
 * Stands in for the notification service with coroutines that count or log the call, wait at a
 * gate, then answer from fields the test sets. pendingCalls goes up before the gate and down after
 * it, except in withdraw(), which leaves it alone.
 */
#include "fake_notifier.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace somvale::test {

QCoro::Task<NotificationAuthorization> FakeNotifier::authorizationStatus() {
    ++statusCalls;
    ++pendingCalls;
    auto passage = statusGate.pass();
    co_await passage;
    --pendingCalls;
    const NotificationAuthorization answer = status;
    co_return answer;
}

QCoro::Task<NotificationPermissionAnswer> FakeNotifier::requestAuthorization() {
    ++requestCalls;
    ++pendingCalls;
    auto passage = requestGate.pass();
    co_await passage;
    --pendingCalls;
    NotificationPermissionAnswer answer;
    // An error returns early, leaving status unchanged.
    if (requestError) {
        answer.error = *requestError;
        co_return answer;
    }
    answer.allowed = allowOnRequest;
    if (requestDecides)
        status = allowOnRequest ? NotificationAuthorization::authorized : NotificationAuthorization::denied;
    co_return answer;
}

QCoro::Task<bool> FakeNotifier::post(LocalNotification notification) {
    // Logged before the gate, unlike delivered, so the two can differ in order.
    posts.push_back(notification);
    ++pendingCalls;
    auto passage = postGate.pass();
    co_await passage;
    --pendingCalls;
    if (postFails)
        co_return false;
    delivered.append(notification.identifier);
    co_return true;
}

QCoro::Task<> FakeNotifier::withdraw(QString identifier) {
    withdrawn.append(identifier);
    auto passage = withdrawGate.pass();
    co_await passage;
}

void FakeNotifier::serverAppears() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [appeared = m_appeared] {
            if (appeared)
                appeared();
        },
        Qt::QueuedConnection);
}

} // namespace somvale::test
