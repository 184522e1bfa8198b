/*
 * Checks the two bounded reads: one takes a whole file and refuses it when it is larger than the
 * bound, the other keeps only the end of the file. Each row of the first table names a kind of
 * object, which the test creates at a fixed path before comparing the problem, the bytes and
 * whether a reason is given. Some of those objects would block or never end if they were opened or
 * read carelessly, so a mistake in the reader can show up as a hanging test.
 */
#include "platform/files/whole_file.h"

#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace somvale;
using WholeFile::ReadProblem;

namespace {

// The file is closed, and so flushed, when this returns. A failed check returns only from this
// helper, not from the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Bounded reads refuse what is not a regular file without blocking, and never read past their bound.
class TestWholeFileRead : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsWhatFitsAndRefusesTheRest_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("bound");
        // The enum travels as an int, so it needs no meta-type declaration for the table.
        QTest::addColumn<int>("problem");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("small file") << QByteArray("file") << 16 << int(ReadProblem::none)
                                    << QByteArray("0123456789");
        // The bound is inclusive: ten bytes pass with a bound of 10. With 9 in the next row the
        // read is refused and gives no bytes, not the first nine.
        QTest::newRow("exactly the bound")
            << QByteArray("file") << 10 << int(ReadProblem::none) << QByteArray("0123456789");
        QTest::newRow("one past the bound")
            << QByteArray("file") << 9 << int(ReadProblem::tooLarge) << QByteArray();
        // An empty file is a good read with no bytes. Only the problem tells it from a missing or
        // refused one.
        QTest::newRow("empty file") << QByteArray("empty") << 16 << int(ReadProblem::none) << QByteArray();
        QTest::newRow("missing") << QByteArray("missing") << 16 << int(ReadProblem::missing) << QByteArray();
        QTest::newRow("folder") << QByteArray("folder") << 16 << int(ReadProblem::notRegular) << QByteArray();
        // A named pipe with no writer: a blocking open would never return.
        QTest::newRow("named pipe") << QByteArray("fifo") << 16 << int(ReadProblem::notRegular)
                                    << QByteArray();
        // Links are followed and judged by their target: this one is refused as a device, while
        // the next is read like the file it points to.
        QTest::newRow("link to a device")
            << QByteArray("zero") << 16 << int(ReadProblem::notRegular) << QByteArray();
        QTest::newRow("link to a file")
            << QByteArray("link") << 16 << int(ReadProblem::none) << QByteArray("0123456789");
        // A sparse file of 4 GiB is refused from its size, without reading it.
        QTest::newRow("sparse giant")
            << QByteArray("sparse") << (1 << 20) << int(ReadProblem::tooLarge) << QByteArray();
    }
    void readsWhatFitsAndRefusesTheRest() {
        QFETCH(QByteArray, kind);
        QFETCH(int, bound);
        QFETCH(int, problem);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("target"));
        const QString plain = dir.filePath(QStringLiteral("plain"));
        // Written for every row, though only "file" and "link" use it. For "missing" no branch
        // below applies, so the target path stays empty.
        writeFile(plain, "0123456789");
        if (kind == "file")
            QVERIFY(QFile::rename(plain, path));
        else if (kind == "empty")
            writeFile(path, QByteArray());
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "zero")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else if (kind == "link")
            QVERIFY(QFile::link(plain, path));
        else if (kind == "sparse") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Sets the length without writing data. The cast comes before the shift because 4 <<
            // 30 does not fit in an int.
            QVERIFY(file.resize(qint64(4) << 30));
        }
        const auto reading = WholeFile::readRegular(path, bound);
        QCOMPARE(int(reading.problem), problem);
        QCOMPARE(reading.bytes, expected);
        // A reason is given exactly when there is a problem.
        QCOMPARE(reading.reason.isEmpty(), problem == int(ReadProblem::none));
    }

    void aTailReadKeepsTheLastBytes_data() {
        QTest::addColumn<int>("bound");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("offset");
        QTest::newRow("larger than the file") << 64 << QByteArray("0123456789") << 0;
        QTest::newRow("exactly the file") << 10 << QByteArray("0123456789") << 0;
        // The offset is the file's size less the bound, and not below zero: 10 - 4 = 6, where
        // "6789" begins.
        QTest::newRow("its last four bytes") << 4 << QByteArray("6789") << 6;
    }
    void aTailReadKeepsTheLastBytes() {
        QFETCH(int, bound);
        QFETCH(QByteArray, expected);
        QFETCH(int, offset);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log"));
        writeFile(path, "0123456789");
        // Not a possible offset, so the rows that expect 0 also prove that the call has set it.
        std::int64_t start = -1;
        const auto reading = WholeFile::readRegularTail(path, bound, &start);
        // A file longer than the bound is no problem here, unlike in the whole read.
        QVERIFY(reading.ok());
        QCOMPARE(reading.bytes, expected);
        QCOMPARE(start, std::int64_t(offset));
    }
};

SOMVALE_TEST(TestWholeFileRead)
#include "test_whole_file_read.moc"
