#include "platform/console/console_output.h"

#include "support/full_pipe.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using namespace somvale;
using somvale::test::FullPipe;

namespace {

// What one line written through a writer of its own puts on a pipe (at most `most` bytes of it); a
// failure says so in place of the bytes.
QByteArray printed(const QString& line, qsizetype most) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return "(no pipe)";
    bool flushed = false;
    {
        ConsoleOutput output(ends[1], ends[1]);
        output.out(line);
        flushed = output.flush(10000);
    }
    QByteArray read(most, '\0');
    read.resize(flushed ? std::max<ssize_t>(0, ::read(ends[0], read.data(), size_t(read.size()))) : 0);
    ::close(ends[0]);
    ::close(ends[1]);
    return flushed ? read : QByteArray("(not flushed)");
}

} // namespace

class TestConsoleOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A stream that takes nothing never holds up a writer: what does not fit is dropped, and once the
    // stream takes bytes again a line says how many were lost. Nothing else is lost, and the order holds.
    void streamThatTakesNothingCostsLinesNotTime() {
        FullPipe pipe;
        QVERIFY(pipe.isFull());
        constexpr int lines = 500;
        {
            ConsoleOutput output(pipe.writeEnd(), pipe.writeEnd(), 1024);
            for (int i = 0; i < lines; ++i)
                output.error(QStringLiteral("line %1 of the night").arg(i));
            QVERIFY(!output.flush(100));

            QByteArray read = pipe.readAll();
            QVERIFY(output.flush(10000));
            output.error(QStringLiteral("line %1 of the night").arg(lines));
            QVERIFY(output.flush(10000));
            read += pipe.readAll();

            const QRegularExpression notice(
                QStringLiteral("^Somvale: (\\d+) lines? of output dropped while the "
                               "output took no more\\.$"));
            // The writer thread may take its first lines before the queue fills, so a notice can come
            // early for a first spell of drops; every dropped line is counted in exactly one notice.
            qsizetype dropped = 0;
            int notices = 0;
            int previous = -1;
            int kept = 0;
            for (const QByteArray& line : read.split('\n')) {
                if (line.isEmpty())
                    continue;
                const QRegularExpressionMatch match = notice.match(QString::fromUtf8(line));
                if (match.hasMatch()) {
                    ++notices;
                    dropped += match.captured(1).toLongLong();
                    continue;
                }
                const int number = line.split(' ').at(1).toInt();
                QVERIFY2(number > previous, line.constData());
                previous = number;
                ++kept;
            }
            QVERIFY(dropped > 0);
            QVERIFY(notices <= 2);
            QCOMPARE(kept + dropped, lines + 1);
            QCOMPARE(previous, lines);
        }
    }

    // Terminal controls and bidirectional overrides from outside never reach the output; line feeds,
    // tabs and every other character do.
    void linesAreCleaned_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("written");
        QTest::newRow("a title set through OSC")
            << QStringLiteral("note \x1b]0;owned\x07 end") << QStringLiteral("note ]0;owned end");
        QTest::newRow("a colour through CSI")
            << QStringLiteral("\x1b[31mred\x1b[0m") << QStringLiteral("[31mred[0m");
        QTest::newRow("the one-character CSI, C1 and DEL")
            << QStringLiteral("a\u009b2Jb\u0085c\x7f") << QStringLiteral("a2Jbc");
        QTest::newRow("a carriage return over the line")
            << QStringLiteral("ok\rfake") << QStringLiteral("okfake");
        QTest::newRow("bidirectional overrides and isolates")
            << QStringLiteral("\u202Atxt.exe\u202B\u202C\u202D\u202E|\u2066\u2067\u2068\u2069")
            << QStringLiteral("txt.exe|");
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("one\u2028two\u2029three") << QStringLiteral("onetwothree");
        QTest::newRow("line feeds, tabs and other text kept")
            << QStringLiteral("面罩\tok\n第二行 \u200F😀") << QStringLiteral("面罩\tok\n第二行 \u200F😀");
    }
    void linesAreCleaned() {
        QFETCH(QString, line);
        QFETCH(QString, written);
        QCOMPARE(ConsoleOutput::cleaned(line), written);

        QCOMPARE(printed(line, 4096), written.toUtf8() + '\n');
    }

    // A line longer than the bound goes out whole, as several lines of at most maxLineBytes bytes, each
    // cut where a character ends.
    void longLinesGoOutInPiecesOfWholeCharacters() {
        constexpr qsizetype limit = ConsoleOutput::maxLineBytes;
        const QString line = QString(limit - 1, QLatin1Char('a')) + QStringLiteral("😀面") +
                             QString(limit, QLatin1Char('b'));
        const QByteArray read = printed(line, 4 * limit);
        QCOMPARE(read, QByteArray(limit - 1, 'a') + '\n' + QStringLiteral("😀面").toUtf8() +
                           QByteArray(limit - 7, 'b') + '\n' + QByteArray(7, 'b') + '\n');
    }

    // What a library writes to a forwarded pipe comes out whole: a piece that never ends a line goes on
    // in pieces cut between characters, and a flush passes on what the pipe held, the unfinished last
    // line included, before the program exits.
    void forwardedPipeLosesNothing_data() {
        QTest::addColumn<QByteArray>("written");
        constexpr qsizetype limit = ConsoleOutput::maxLineBytes;
        QTest::newRow("a short unfinished line") << QByteArray("GStreamer-WARNING: no device");
        QTest::newRow("a character across the bound")
            << QByteArray(limit - 2, 'a') + QStringLiteral("面罩").toUtf8() + QByteArray(3 * limit, 'c');
        QTest::newRow("finished lines and a long one")
            << QByteArray("one\ntwo\n") + QByteArray(2 * limit + 5, 'x') + QByteArray("\nlast");
    }
    void forwardedPipeLosesNothing() {
        QFETCH(QByteArray, written);
        int library[2] = {-1, -1};
        int stream[2] = {-1, -1};
        QCOMPARE(::pipe2(library, O_CLOEXEC), 0);
        QCOMPARE(::pipe2(stream, O_CLOEXEC | O_NONBLOCK), 0);
        QByteArray read;
        {
            ConsoleOutput output(stream[1], stream[1]);
            output.forward(library[0], ConsoleOutput::Stream::error);
            QCOMPARE(::write(library[1], written.constData(), size_t(written.size())), ssize_t(written.size()));
            QVERIFY(output.flush(10000));
            char buffer[65536];
            const ssize_t got = ::read(stream[0], buffer, sizeof buffer);
            read = QByteArray(buffer, std::max<ssize_t>(got, 0));
        }
        ::close(library[1]);
        ::close(stream[0]);
        ::close(stream[1]);

        QVERIFY(read.endsWith('\n'));
        QByteArray joined;
        for (const QByteArray& line : read.chopped(1).split('\n')) {
            QVERIFY(line.size() <= ConsoleOutput::maxLineBytes);
            QCOMPARE(QString::fromUtf8(line).toUtf8(), line); // no character split
            joined += line;
        }
        QCOMPARE(joined, QByteArray(written).replace('\n', QByteArray()));
    }
};

SOMVALE_TEST(TestConsoleOutput)
#include "test_console_output.moc"
