/*
 * Stands in for the relay and direct cloud classifiers, so a test can decide what each
 * classification returns and inspect what was sent. Both work alike: classify() records its
 * arguments, wraps the scripted answer in a queue call and awaits it. They differ in the arguments
 * they take and in the error type used at shutdown.
 */
#pragma once

// Fakes of the controller's two cloud seams. Header-only (see fake_call_queue.h). Each keeps its
// calls in order, answers from `answers` (a mask-on label by default), resumes through the event
// queue and can hold calls. Going away fails waiting calls with a transport error.

#include "cloud/minimax_error.h"
#include "cloud/relay_error.h"
#include "controller/cloud_classifiers.h"
#include "support/fake_call_queue.h"

#include <QList>
#include <QStringList>

namespace somvale::test {

inline CloudClassification fakeLabel(FrameVote vote = FrameVote::maskOn) {
    // An uncertain vote gets 0.35 and the others 0.85; the last two numbers are the same for every
    // vote.
    return CloudClassification(vote, vote == FrameVote::uncertain ? 0.35 : 0.85, rawValue(vote), 10, 2);
}

class FakeRelayClassifier final : public RelayClassifier {
public:
    struct Request {
        QByteArray jpeg;
        QString deviceId;
        QString appVersion;
        CancelToken cancel;
    };

    QStringList calls; // "classify" per call
    QList<Request> requests;
    FakeScript<CloudClassification> answers{fakeLabel()};
    FakeCallQueue queue;

    QCoro::Task<CloudClassification> classify(QByteArray jpeg, QString deviceId, QString appVersion,
                                              CancelToken cancel) override {
        calls.append(QStringLiteral("classify"));
        // Recorded before the await, so a test can inspect a call that the queue still holds. The
        // token is only stored here; classify() itself does not react to cancellation.
        requests.append(Request{jpeg, deviceId, appVersion, cancel});
        // The answer is drawn inside the callback, when the queue runs it, not when classify() is
        // entered.
        FakeCallQueue::Call<CloudClassification> call(
            queue, QStringLiteral("classify"), [this] { return answers.next(); },
            [] {
                return FakeOutcome<CloudClassification>::failure(
                    RelayError::transport(QStringLiteral("shutdown")));
            });
        co_return co_await call;
    }
};

class FakeDirectClassifier final : public DirectClassifier {
public:
    struct Request {
        QByteArray jpeg;
        QString apiKey;
        QUrl endpoint;
        CancelToken cancel;
    };

    QStringList calls;
    QList<Request> requests;
    FakeScript<CloudClassification> answers{fakeLabel()};
    FakeCallQueue queue;

    QCoro::Task<CloudClassification> classify(QByteArray jpeg, QString apiKey, QUrl endpoint,
                                              CancelToken cancel) override {
        calls.append(QStringLiteral("classify"));
        requests.append(Request{jpeg, apiKey, endpoint, cancel});
        FakeCallQueue::Call<CloudClassification> call(
            queue, QStringLiteral("classify"), [this] { return answers.next(); },
            [] {
                // Uses MiniMaxError where the relay fake uses RelayError, so error handling
                // written for one path is not exercised by the other.
                return FakeOutcome<CloudClassification>::failure(
                    MiniMaxError::transport(QStringLiteral("shutdown")));
            });
        co_return co_await call;
    }
};

} // namespace somvale::test
