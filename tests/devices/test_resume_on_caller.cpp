/*
 * Checks that a coroutine awaiting a future through ResumeOnCaller receives the value, the stored
 * exception or the cancellation, and resumes on the thread it was started from. Each data row runs
 * twice, once with an int future and once with a void one. awaitEnding makes the promise and
 * starts the coroutine await, while settle ends the promise either before that start or after it.
 * The coroutine writes what it saw into a shared Resumed, which awaitEnding polls while the event
 * loop runs and then returns for comparison.
 */
#include "platform/tasks/resume_on_caller.h"

#include "support/test_registry.h"

#include <QCoroTask>
#include <QPromise>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace somvale;

namespace {

enum class Ending { result, exception, cancelledBefore, cancelledWhileWaiting };

// What a caller awaiting one future got, and where it resumed.
struct Resumed {
    bool done = false;
    std::optional<int> value;
    bool valueless = false; // a void future that finished normally
    QString failure;
    QThread* thread = nullptr;
};

// The shared pointer lets the coroutine write its outcome even if awaitEnding has stopped waiting
// for it.
template <typename T> QCoro::Task<> await(QFuture<T> future, std::shared_ptr<Resumed> out)
{
    try {
        ResumeOnCaller<T> awaiter(std::move(future));
        if constexpr (std::is_void_v<T>) {
            co_await awaiter;
            out->valueless = true;
        } else {
            out->value = co_await awaiter;
        }
    } catch (const WorkCancelled&) {
        out->failure = QStringLiteral("cancelled");
    } catch (const std::runtime_error& error) {
        out->failure = QString::fromLatin1(error.what());
    }
    // Reached after a normal finish and after either caught failure, so the thread is checked for
    // all endings. done comes last because the waiting loop reads the other fields once it is
    // true.
    out->thread = QThread::currentThread();
    out->done = true;
}

template <typename T> void settle(std::unique_ptr<QPromise<T>>& promise, Ending ending)
{
    switch (ending) {
    case Ending::result:
        if constexpr (std::is_void_v<T>)
            promise->finish();
        else {
            // The same 7 is what the test expects back in withValue.
            promise->addResult(7);
            promise->finish();
        }
        break;
    case Ending::exception:
        promise->setException(std::make_exception_ptr(std::runtime_error("broken")));
        promise->finish();
        break;
    case Ending::cancelledBefore:
    case Ending::cancelledWhileWaiting:
        promise.reset(); // dropped unfinished: the future is cancelled
        break;
    }
}

// Awaits a future that ends as `ending`, settled before the await or while the caller waits.
template <typename T> Resumed awaitEnding(Ending ending)
{
    auto promise = std::make_unique<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    const bool before = ending != Ending::cancelledWhileWaiting;
    if (before)
        settle(promise, ending);
    auto out = std::make_shared<Resumed>();
    auto task = await(future, out);
    // Read before the event loop gets a turn. If the future was settled beforehand and done is
    // already true here, the coroutine ran straight through instead of being resumed from the
    // loop.
    const bool inlineResume = out->done;
    if (!before)
        settle(promise, ending);
    // qWaitFor processes events while it polls, which gives a resume queued on this thread the
    // chance to run.
    if (!QTest::qWaitFor([&] { return out->done; }, 5000))
        QTest::qFail("the caller was never resumed", __FILE__, __LINE__);
    if (inlineResume)
        QTest::qFail("the caller was resumed inline", __FILE__, __LINE__);
    return *out;
}

} // namespace

Q_DECLARE_METATYPE(Ending)

class TestResumeOnCaller : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callerGetsWhatTheWorkGave_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("failure");
        QTest::newRow("result") << Ending::result << QString();
        QTest::newRow("stored exception") << Ending::exception << QStringLiteral("broken");
        QTest::newRow("cancelled before the await") << Ending::cancelledBefore << QStringLiteral("cancelled");
        QTest::newRow("cancelled while waiting")
            << Ending::cancelledWhileWaiting << QStringLiteral("cancelled");
    }
    void callerGetsWhatTheWorkGave()
    {
        QFETCH(Ending, ending);
        QFETCH(QString, failure);

        const Resumed withValue = awaitEnding<int>(ending);
        QCOMPARE(withValue.failure, failure);
        // The expected value follows from the failure column: 7 when there is no failure text, no
        // value at all when there is.
        QCOMPARE(withValue.value, failure.isEmpty() ? std::optional(7) : std::nullopt);
        QCOMPARE(withValue.thread, QThread::currentThread());

        const Resumed withoutValue = awaitEnding<void>(ending);
        QCOMPARE(withoutValue.failure, failure);
        QCOMPARE(withoutValue.valueless, failure.isEmpty());
        QCOMPARE(withoutValue.thread, QThread::currentThread());
    }
};

SOMVALE_TEST(TestResumeOnCaller)
#include "test_resume_on_caller.moc"
