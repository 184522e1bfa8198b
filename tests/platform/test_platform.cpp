/*
 * Checks the small platform pieces the rest of the program stands on: typed preferences in memory
 * and in a JSON file, the fake and the real scheduler, the worker queue, the sound loop, and build
 * values that the environment can override. Coroutine helpers write their outcome into objects
 * owned by the test, which then moves the fake clock, drains events or spins the real event loop
 * until the outcome shows. For the queue and the sound loop the tests also check that ending them
 * waits for their thread.
 */
#include "platform/audio/pulse_loop.h"
#include "platform/files/info_dictionary.h"
#include "platform/files/preferences.h"
#include "platform/tasks/scheduler.h"
#include "platform/tasks/serial_queue.h"

#include "support/fake_scheduler.h"
#include "support/slow_thread_end.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace somvale;
using namespace std::chrono_literals;

namespace {

// Runs the event loop until `done` is true (or a generous wall-clock limit passes).
template <typename Predicate>
bool spinUntil(Predicate done)
{
    // Gives the predicate's last answer, so callers put it in QVERIFY to make running out of time
    // a failure.
    return QTest::qWaitFor(done, 5000);
}

// `log` shows the order in which sleeps resume, and `result` is true for a sleep that ran its time
// and false for a cancelled one. The token is taken by value, so the coroutine keeps its own copy,
// which still sees a later cancel(). The references must outlive the sleep.
QCoro::Task<> sleepAndRecord(Scheduler& scheduler, Scheduler::Duration d, CancelToken token, std::vector<int>& log,
                             int tag, bool& result)
{
    result = co_await scheduler.sleep(d, token);
    log.push_back(tag);
}

// Filled from two threads: `ranOn` by the job on the queue's thread, the other fields by the
// coroutine after it has resumed. `done` is set last, so a test that sees it true finds the rest
// complete.
struct QueueProbe {
    QThread* ranOn = nullptr;
    QThread* resumedOn = nullptr;
    int value = 0;
    QString caught;
    bool done = false;
};

QCoro::Task<> runOnQueue(SerialQueue* queue, QueueProbe* probe)
{
    probe->value = co_await queue->run([probe] {
        probe->ranOn = QThread::currentThread();
        return 42;
    });
    probe->resumedOn = QThread::currentThread();
    probe->done = true;
}

// Throws once from a job with a result and once from a job without one. Each catch adds its own
// part to `caught`, so an exception that got lost shows as a missing piece of the text.
QCoro::Task<> throwOnQueue(SerialQueue* queue, QueueProbe* probe)
{
    try {
        co_await queue->run([]() -> int { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error& e) {
        probe->caught = QString::fromUtf8(e.what());
    }
    try {
        co_await queue->run([] { throw std::runtime_error("void boom"); });
    } catch (const std::runtime_error& e) {
        probe->caught += QStringLiteral("+") + QString::fromUtf8(e.what());
    }
    probe->done = true;
}

} // namespace

// Has no fields or fixture; each test builds what it needs. Two of them touch state of the whole
// process: the environment and the set of live sound loops.
class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void preferencesAreTyped()
    {
        MemoryPreferences prefs;
        prefs.setInt(QStringLiteral("n"), 7);
        prefs.setDouble(QStringLiteral("d"), 0.85);
        prefs.setBool(QStringLiteral("b"), true);
        prefs.setString(QStringLiteral("s"), QStringLiteral("zh"));
        QCOMPARE(prefs.intValue(QStringLiteral("n")), std::optional<std::int64_t>(7));
        QVERIFY(!prefs.doubleValue(QStringLiteral("n"))); // wrong type reads as absent
        QVERIFY(!prefs.intValue(QStringLiteral("d")));
        QVERIFY(!prefs.stringValue(QStringLiteral("b")));
        QCOMPARE(prefs.boolValue(QStringLiteral("b")), std::optional<bool>(true));
        prefs.remove(QStringLiteral("s"));
        QVERIFY(!prefs.contains(QStringLiteral("s")));
    }

    void filePreferencesSurviveARestart()
    {
        QTemporaryDir dir;
        // The "cfg" directory does not exist yet, so the store has to create it before it can
        // write.
        const QString path = dir.filePath(QStringLiteral("cfg/preferences.json"));
        {
            JsonFilePreferences prefs(path);
            // 9223372036854775807 has no exact double; the nearest is one higher. It survives only
            // if the file does not pass it through floating point.
            prefs.setInt(QStringLiteral("big"), std::numeric_limits<std::int64_t>::max());
            prefs.setInt(QStringLiteral("negative"), -3);
            prefs.setDouble(QStringLiteral("whole double"), 8.0);
            // JSON has no literal for infinity, so this value needs a form of its own in the file.
            prefs.setDouble(QStringLiteral("inf"), HUGE_VAL);
            prefs.setString(QStringLiteral("text"), QStringLiteral("口罩 \u2028"));
            prefs.setBool(QStringLiteral("flag"), false);
        }
        // The group and other read bits are masked out, and the result must be empty: the file is
        // private to its owner.
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        JsonFilePreferences again(path);
        QCOMPARE(again.intValue(QStringLiteral("big")), std::numeric_limits<std::int64_t>::max());
        QCOMPARE(again.intValue(QStringLiteral("negative")), std::optional<std::int64_t>(-3));
        // A double stays a double, even when it is whole.
        QCOMPARE(again.doubleValue(QStringLiteral("whole double")), std::optional<double>(8.0));
        QVERIFY(!again.intValue(QStringLiteral("whole double")));
        QCOMPARE(again.doubleValue(QStringLiteral("inf")), std::optional<double>(HUGE_VAL));
        QCOMPARE(again.stringValue(QStringLiteral("text")), std::optional<QString>(QStringLiteral("口罩 \u2028")));
        QCOMPARE(again.boolValue(QStringLiteral("flag")), std::optional<bool>(false));
    }

    void damagedPreferencesStartEmptyAndAreKeptAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
        file.close();
        JsonFilePreferences prefs(path);
        QVERIFY(prefs.keys().isEmpty());
        QVERIFY(QFile::exists(path + QStringLiteral(".corrupt")));
        prefs.setInt(QStringLiteral("n"), 1);
        // `prefs` is still alive while a second object reads the file, so setInt() must have
        // written it already and not left that to the destructor.
        QCOMPARE(JsonFilePreferences(path).intValue(QStringLiteral("n")), std::optional<std::int64_t>(1));
    }

    void fakeSchedulerFiresInDeadlineOrder()
    {
        test::FakeScheduler scheduler;
        const Moment start = scheduler.now();
        std::vector<int> order;
        scheduler.schedule(300ms, nullptr, [&] { order.push_back(3); });
        scheduler.schedule(100ms, nullptr, [&] { order.push_back(1); });
        scheduler.schedule(100ms, nullptr, [&] { order.push_back(2); }); // same deadline: scheduling order
        // Due at 250, 500, 750 ms and so on until it is cancelled.
        const auto repeating = scheduler.schedule(250ms, nullptr, [&] { order.push_back(9); }, true);
        scheduler.advance(200ms);
        QCOMPARE(order, (std::vector<int>{1, 2}));
        scheduler.advance(400ms); // 250 (repeat), 300, 500 (repeat)
        QCOMPARE(order, (std::vector<int>{1, 2, 9, 3, 9}));
        scheduler.cancel(repeating);
        scheduler.advance(1s);
        QCOMPARE(order.size(), std::size_t(5));
        // 200 + 400 + 1000 ms. The clock moves by the full amounts asked for, also when nothing is
        // due.
        QCOMPARE(scheduler.now().secondsSince(start), 1.6);
        QCOMPARE(scheduler.uptimeMilliseconds(), 1000000 + 1600);
    }

    void sleepsResumeInOrderAndCancelAtOnce()
    {
        test::FakeScheduler scheduler;
        std::vector<int> log;
        CancelToken token;
        // Each flag starts as the opposite of what is expected, so a sleep that never wrote its
        // result fails the check.
        bool first = false, second = true, third = true;
        auto a = sleepAndRecord(scheduler, 2s, {}, log, 1, first);
        auto b = sleepAndRecord(scheduler, 10s, token, log, 2, second);
        scheduler.advance(1s);
        QVERIFY(log.empty());
        token.cancel();
        // The cancelled sleep resumes once pending events are handled, with the clock still at 1 s
        // of its 10 s.
        test::FakeScheduler::drainEvents();
        QCOMPARE(log, (std::vector<int>{2})); // no clock movement needed
        QCOMPARE(second, false);
        scheduler.advance(1s);
        QCOMPARE(log, (std::vector<int>{2, 1}));
        QCOMPARE(first, true);
        CancelToken already;
        already.cancel();
        // Sleeping on a token that is already cancelled ends as cancelled, without waiting for the
        // 1 s.
        auto c = sleepAndRecord(scheduler, 1s, already, log, 3, third);
        test::FakeScheduler::drainEvents();
        QCOMPARE(third, false);
        QCOMPARE(scheduler.pendingCount(), std::size_t(0)); // finished sleeps leave no timers behind
    }

    void systemSchedulerSleepsAndRepeats()
    {
        SystemScheduler scheduler;
        std::vector<int> log;
        bool elapsed = false;
        auto task = sleepAndRecord(scheduler, 20ms, {}, log, 1, elapsed);
        QVERIFY(spinUntil([&] { return !log.empty(); }));
        QVERIFY(elapsed);
        int ticks = 0;
        const auto id = scheduler.schedule(5ms, this, [&] { ++ticks; }, true);
        QVERIFY(spinUntil([&] { return ticks >= 3; }));
        scheduler.cancel(id);
        const int seen = ticks;
        // Six periods of 5 ms, long enough for a timer that survived cancel() to show itself.
        QTest::qWait(30);
        QCOMPARE(ticks, seen);
        QVERIFY(scheduler.uptimeMilliseconds() > 0);
    }

    void serialQueueRunsInOrderOnItsThreadAndResumesTheCaller()
    {
        SerialQueue queue(QStringLiteral("test-queue"));
        std::vector<int> order;
        std::mutex mutex;
        for (int i = 0; i < 20; ++i)
            queue.post([&, i] {
                std::lock_guard lock(mutex);
                order.push_back(i);
            });
        QueueProbe probe;
        // Queued after the twenty posts. Since the queue runs one job at a time in order, all of
        // them have finished once this one has.
        auto task = runOnQueue(&queue, &probe);
        QVERIFY(spinUntil([&] { return probe.done; }));
        QCOMPARE(probe.value, 42);
        QVERIFY(probe.ranOn != QThread::currentThread());
        QCOMPARE(probe.resumedOn, QThread::currentThread());
        std::lock_guard lock(mutex);
        QCOMPARE(order.size(), std::size_t(20));
        QVERIFY(std::is_sorted(order.begin(), order.end()));
    }

    void serialQueueCarriesExceptions()
    {
        SerialQueue queue(QStringLiteral("throwing-queue"));
        QueueProbe probe;
        auto task = throwOnQueue(&queue, &probe);
        QVERIFY(spinUntil([&] { return probe.done; }));
        QCOMPARE(probe.caught, QStringLiteral("boom+void boom"));
    }

    // The queue's end waits for its thread to end to the last step of its teardown, so that nothing
    // at the program's exit (the leak check) meets it half gone.
    void serialQueueEndsWithItsThread()
    {
        // The job holds its own share of the flag, so it stays valid for as long as the queue's
        // thread may write to it.
        auto ended = std::make_shared<std::atomic<bool>>(false);
        {
            SerialQueue queue(QStringLiteral("ending-queue"));
            queue.post([ended] { test::slowThreadEnd(ended); });
        }
        // Read at once, with no spinning: the queue's destructor alone must have done the waiting.
        QVERIFY(ended->load());
    }

    // At the program's end every sound loop still alive, one kept for the process's whole life too,
    // is ended and joined; its owner's later destructor finds nothing left to do.
    void soundLoopsEndWithTheProgram()
    {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        // A plain heap object, so the test decides when its destructor runs: after endAll() has
        // already ended the loop.
        auto* forLife = new PulseLoop("test-loop");
        forLife->post([ended](pa_mainloop_api*) { test::slowThreadEnd(ended); });
        QVERIFY(forLife->isRunning());
        QVERIFY(PulseLoop::endAll());
        QVERIFY(ended->load());
        QVERIFY(!forLife->isRunning());
        delete forLife;
    }

    void infoDictionaryEnvironmentOverrides()
    {
        BuildInfoDictionary info;
        QVERIFY(!info.value(QStringLiteral("CFBundleShortVersionString")).value_or(QString()).isEmpty());
        QVERIFY(!info.value(QStringLiteral("SOMVALE_NO_SUCH_KEY")));
        qputenv("CFBundleVersion", "77");
        QCOMPARE(info.value(QStringLiteral("CFBundleVersion")), std::optional<QString>(QStringLiteral("77")));
        qputenv("CFBundleVersion", "");
        // An empty variable still overrides: the answer is a present, empty string, not the
        // built-in value.
        QCOMPARE(info.value(QStringLiteral("CFBundleVersion")), std::optional<QString>(QString())); // set but empty
        qunsetenv("CFBundleVersion");
        // With the variable gone, the lookup falls back to the value from the build.
        QVERIFY(info.value(QStringLiteral("CFBundleVersion")).has_value());
    }
};

SOMVALE_TEST(TestPlatform)
#include "test_platform.moc"
