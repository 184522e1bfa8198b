#include "platform/console_output.h"

#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace somvale;

namespace {

// A pipe whose write end is full: a blocking write there waits until the test reads.
class FullPipe {
public:
    FullPipe() {
        if (::pipe2(m_ends, O_CLOEXEC) != 0)
            return;
        const int flags = ::fcntl(m_ends[1], F_GETFL);
        ::fcntl(m_ends[1], F_SETFL, flags | O_NONBLOCK);
        const QByteArray block(4096, 'x');
        while (::write(m_ends[1], block.constData(), size_t(block.size())) > 0) {
        }
        m_full = errno == EAGAIN;
        ::fcntl(m_ends[1], F_SETFL, flags);
        ::fcntl(m_ends[0], F_SETFL, ::fcntl(m_ends[0], F_GETFL) | O_NONBLOCK);
    }
    ~FullPipe() {
        for (const int end : m_ends)
            if (end >= 0)
                ::close(end);
    }
    FullPipe(const FullPipe&) = delete;
    FullPipe& operator=(const FullPipe&) = delete;

    [[nodiscard]] bool isFull() const { return m_full; }
    [[nodiscard]] int writeEnd() const { return m_ends[1]; }

    // What the pipe holds now, the filling bytes left out.
    QByteArray readAll() {
        QByteArray read;
        char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(m_ends[0], buffer, sizeof buffer)) > 0)
            read.append(buffer, length);
        read.replace(QByteArray(1, 'x'), QByteArray()); // the filling (no line holds an 'x')
        return read;
    }

private:
    int m_ends[2] = {-1, -1};
    bool m_full = false;
};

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
            qsizetype dropped = -1;
            int previous = -1;
            int kept = 0;
            for (const QByteArray& line : read.split('\n')) {
                if (line.isEmpty())
                    continue;
                const QRegularExpressionMatch match = notice.match(QString::fromUtf8(line));
                if (match.hasMatch()) {
                    QCOMPARE(dropped, -1);
                    dropped = match.captured(1).toLongLong();
                    continue;
                }
                const int number = line.split(' ').at(1).toInt();
                QVERIFY2(number > previous, line.constData());
                previous = number;
                ++kept;
            }
            QVERIFY(dropped > 0);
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
        QTest::newRow("line feeds, tabs and other text kept")
            << QStringLiteral("面罩\tok\n第二行 \u200F😀") << QStringLiteral("面罩\tok\n第二行 \u200F😀");
    }
    void linesAreCleaned() {
        QFETCH(QString, line);
        QFETCH(QString, written);
        QCOMPARE(ConsoleOutput::cleaned(line), written);

        int ends[2] = {-1, -1};
        QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
        {
            ConsoleOutput output(ends[1], ends[1]);
            output.out(line);
            QVERIFY(output.flush(10000));
        }
        QByteArray read(4096, '\0');
        read.resize(::read(ends[0], read.data(), size_t(read.size())));
        ::close(ends[0]);
        ::close(ends[1]);
        QCOMPARE(read, written.toUtf8() + '\n');
    }

    // An endless line is cut, never in the middle of a character.
    void longLinesAreCut() {
        int ends[2] = {-1, -1};
        QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
        {
            ConsoleOutput output(ends[1], ends[1]);
            output.out(QString(ConsoleOutput::maxLineLength - 1, QLatin1Char('a')) + QStringLiteral("😀😀"));
            QVERIFY(output.flush(10000));
        }
        QByteArray read(2 * ConsoleOutput::maxLineLength, '\0');
        read.resize(::read(ends[0], read.data(), size_t(read.size())));
        ::close(ends[0]);
        ::close(ends[1]);
        QCOMPARE(read, QByteArray(ConsoleOutput::maxLineLength - 1, 'a') + '\n');
    }
};

SOMVALE_TEST(TestConsoleOutput)
#include "test_console_output.moc"
