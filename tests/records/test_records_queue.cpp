#include "records/records_queue.h"
#include "support/slow_thread_end.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <mutex>

using namespace somvale;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A disk whose writes wait until it is opened, as one whose every sync takes long; it notes what was
// written, in order.
class HeldDisk {
public:
    std::function<void()> job(const QString& name) {
        return [this, name] {
            std::unique_lock lock(m_mutex);
            ++m_entered;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            m_written.append(name);
        };
    }
    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void close() {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }
    // Until `count` writes have begun (the queue's thread is inside the last of them).
    void waitForEntered(int count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this, count] { return m_entered >= count; });
    }
    [[nodiscard]] int entered() const {
        const std::lock_guard lock(m_mutex);
        return m_entered;
    }
    [[nodiscard]] QStringList written() const {
        const std::lock_guard lock(m_mutex);
        return m_written;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_entered = 0;
    QStringList m_written;
};

RecordWrite kindOf(const QString& name) {
    switch (name.front().unicode()) {
    case 'S':
        return RecordWrite::still;
    case 'M':
        return RecordWrite::mark;
    default:
        return RecordWrite::eventLine;
    }
}

// Posts the space-separated names ("L1 S1 M1": lines, stills, marks) while the disk holds "B".
void postWhileHeld(RecordsQueue& queue, HeldDisk& disk, const QString& names) {
    const int before = disk.entered();
    queue.post(RecordWrite::eventLine, disk.job(u"B"_s));
    disk.waitForEntered(before + 1);
    for (const QString& name : names.split(u' ', Qt::SkipEmptyParts))
        queue.post(kindOf(name), disk.job(name));
}

} // namespace

// The records' queue on a disk that does not keep up: what it holds, what it says, and how it ends.
class TestRecordsQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aDiskThatKeepsUpWritesEverythingInOrder() {
        HeldDisk disk;
        disk.open();
        {
            RecordsQueue queue(u"records"_s);
            for (const QString& name : {u"L1"_s, u"S1"_s, u"M1"_s, u"L2"_s, u"S2"_s})
                queue.post(kindOf(name), disk.job(name));
            // Without a limit the queue writes all it holds before it goes.
        }
        QCOMPARE(disk.written(), (QStringList{u"L1"_s, u"S1"_s, u"M1"_s, u"L2"_s, u"S2"_s}));
    }

    // What a slow disk costs: stills first (the oldest of them), event lines only when no still is left
    // to give up (the oldest of them), a mark never; what was given up is told once the disk keeps up.
    void aFullQueueGivesUpStillsFirst_data() {
        QTest::addColumn<int>("stills");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<QString>("posted");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<int>("droppedStills");
        QTest::addColumn<int>("droppedLines");
        QTest::newRow("stills over their own limit, the oldest goes")
            << 2 << 100 << u"S1 S2 S3 L1 S4"_s << QStringList{u"B"_s, u"S3"_s, u"L1"_s, u"S4"_s} << 2 << 0;
        QTest::newRow("a full queue gives up stills before lines")
            << 5 << 4 << u"L1 S1 L2 S2 L3 L4"_s << QStringList{u"B"_s, u"L1"_s, u"L2"_s, u"L3"_s, u"L4"_s} << 2
            << 0;
        QTest::newRow("then the oldest line")
            << 5 << 3 << u"L1 L2 S1 L3 L4"_s << QStringList{u"B"_s, u"L2"_s, u"L3"_s, u"L4"_s} << 1 << 1;
        QTest::newRow("marks are neither given up nor counted")
            << 1 << 2 << u"L1 M1 L2 M2 L3"_s << QStringList{u"B"_s, u"M1"_s, u"L2"_s, u"M2"_s, u"L3"_s} << 0 << 1;
    }
    void aFullQueueGivesUpStillsFirst() {
        QFETCH(int, stills);
        QFETCH(int, waiting);
        QFETCH(QString, posted);
        QFETCH(int, droppedStills);
        QFETCH(int, droppedLines);
        HeldDisk disk;
        RecordsQueue queue(u"records"_s, RecordsQueue::Limits{stills, waiting, 50});
        QSignalSpy caughtUp(&queue, &RecordsQueue::caughtUp);
        postWhileHeld(queue, disk, posted);
        disk.open();
        QTRY_COMPARE(caughtUp.count(), 1);
        QTEST(disk.written(), "written");
        QCOMPARE(caughtUp.at(0).at(0).toInt(), droppedStills);
        QCOMPARE(caughtUp.at(0).at(1).toInt(), droppedLines);
    }

    // Falling behind by more than a few rounds is said once, and keeping up again once, per spell; a
    // short wait that stays within the limit says nothing.
    void fallingBehindIsSaidOncePerSpell() {
        HeldDisk disk;
        RecordsQueue queue(u"records"_s, RecordsQueue::Limits{3, 100, 3});
        QSignalSpy behind(&queue, &RecordsQueue::fellBehind);
        QSignalSpy caughtUp(&queue, &RecordsQueue::caughtUp);
        postWhileHeld(queue, disk, u"L1 L2 L3 L4 L5 L6 L7"_s);
        QTRY_COMPARE(behind.count(), 1);
        QCOMPARE(behind.at(0).at(0).toInt(), 4);
        disk.open();
        QTRY_COMPARE(caughtUp.count(), 1);
        QCOMPARE(caughtUp.at(0), (QVariantList{0, 0}));
        QTRY_COMPARE(disk.written().size(), 8);

        disk.close();
        postWhileHeld(queue, disk, u"L8 L9"_s);
        disk.open();
        QTRY_COMPARE(disk.written().size(), 11);
        disk.close();
        postWhileHeld(queue, disk, u"L10 L11 L12 L13"_s);
        disk.open();
        QTRY_COMPARE(caughtUp.count(), 2);
        QCOMPARE(behind.count(), 2);
    }

    // The exit waits a bounded time, then says what it could not write and lets the stuck write go;
    // nothing posted after it is taken.
    void theExitGivesUpAfterItsLimit() {
        HeldDisk disk;
        auto queue = std::make_unique<RecordsQueue>(u"records"_s);
        postWhileHeld(*queue, disk, u"S1 L1 M1 S2"_s);
        const RecordsQueue::Unwritten left = queue->finish(50ms);
        QCOMPARE(left.stills, 2);
        QCOMPARE(left.eventLines, 2); // the running one ("B") and L1
        QVERIFY(RecordsQueue::leftBehind());
        queue->post(RecordWrite::eventLine, disk.job(u"L2"_s));
        // Gone at once, although its thread is still inside the write.
        queue.reset();
        disk.open();
        QTRY_COMPARE(disk.written(), QStringList{u"B"_s});
        QVERIFY(RecordsQueue::unwrittenLine(left).contains(u"2 event line(s) and 2 still(s)"_s));
    }

    void theExitWritesWhatTheDiskTakesInTime() {
        HeldDisk disk;
        RecordsQueue queue(u"records"_s);
        postWhileHeld(queue, disk, u"S1 L1"_s);
        disk.open();
        QCOMPARE(queue.finish(10s), RecordsQueue::Unwritten{});
        QCOMPARE(disk.written(), (QStringList{u"B"_s, u"S1"_s, u"L1"_s}));
    }

    // The exit returns once the writes' thread has ended to its last step, not while it is still
    // ending: nothing that comes after (the leak check at the program's end) meets it half gone.
    void theExitJoinsItsThread() {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        RecordsQueue queue(u"records"_s);
        queue.post(RecordWrite::eventLine, [ended] { test::slowThreadEnd(ended); });
        QCOMPARE(queue.finish(10s), RecordsQueue::Unwritten{});
        QVERIFY(ended->load());
    }
};

SOMVALE_TEST(TestRecordsQueue)

#include "test_records_queue.moc"
