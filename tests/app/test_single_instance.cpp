#include "app/single_instance.h"

#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace somvale;

namespace {

int unixMode(const QString& path) {
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The lock taken in a process of its own, held until `release()`.
class Holder {
public:
    // `noFileBytes`: the holder may not write a single byte to any file, as on a full disk.
    explicit Holder(const QString& folder, bool noFileBytes = false) {
        if (noFileBytes)
            m_process.setChildProcessModifier([] {
                const rlimit none = {0, 0};
                ::setrlimit(RLIMIT_FSIZE, &none);
                ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails instead of killing
            });
        m_process.start(QStringLiteral(SINGLE_INSTANCE_HOLDER), {folder});
    }
    ~Holder() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // What the holder said: "claimed" or its refusal.
    QByteArray answer() {
        if (!m_process.canReadLine())
            m_process.waitForReadyRead(10000);
        return m_process.readLine().trimmed();
    }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    bool release() {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(10000) && m_process.exitCode() == 0;
    }
    bool kill() {
        m_process.kill();
        return m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // While one process holds the lock, another launch is refused and told which process runs; once
    // the holder is gone, however it went, the next launch takes the lock.
    void secondLaunchIsRefusedWhileTheFirstRuns_data() {
        QTest::addColumn<bool>("killed");
        QTest::newRow("holder quits") << false;
        QTest::newRow("holder killed") << true;
    }
    void secondLaunchIsRefusedWhileTheFirstRuns() {
        QFETCH(bool, killed);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Somvale"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::ExeOther));

        Holder first(folder);
        QCOMPARE(first.answer(), "claimed");
        QCOMPARE(unixMode(folder), 0700);
        QString why;
        QVERIFY(!SingleInstance::claim(folder, &why));
        QCOMPARE(why, QStringLiteral("Somvale is already running (process %1); only one may run per user.")
                          .arg(first.pid()));

        QVERIFY(killed ? first.kill() : first.release());
        const auto next = SingleInstance::claim(folder, &why);
        QVERIFY2(next, qPrintable(why));
        Holder late(folder);
        QVERIFY(late.answer().startsWith("Somvale is already running"));
    }

    // Taking the lock writes nothing, so it holds when not one byte can be written: a full disk
    // leaves the guard running, and a second launch is still refused.
    void lockNeedsNoFreeSpace_data() {
        QTest::addColumn<QByteArray>("earlierHolderFile");
        QTest::newRow("new folder") << QByteArray();
        QTest::newRow("holder file of an earlier run") << QByteArray("4242\nSomvale\nbedside\n");
    }
    void lockNeedsNoFreeSpace() {
        QFETCH(QByteArray, earlierHolderFile);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Somvale"));
        if (!earlierHolderFile.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(folder + QLatin1Char('/') + QLatin1StringView(SingleInstance::holderFileName));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlierHolderFile);
        }

        Holder first(folder, true);
        QCOMPARE(first.answer(), "claimed");
        const QString holderFile =
            folder + QLatin1Char('/') + QLatin1StringView(SingleInstance::holderFileName);
        QVERIFY(!QFile::exists(holderFile) || unixMode(holderFile) == 0600);
        QString why;
        QVERIFY(!SingleInstance::claim(folder, &why));
        QCOMPARE(why, QStringLiteral("Somvale is already running; only one may run per user."));
        QVERIFY(first.release());
    }

    // A folder that cannot be locked at all names the system's reason.
    void unusableFolderNamesTheReason_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("error");
        QTest::newRow("a file where the folder goes") << QStringLiteral("file") << ENOTDIR;
        QTest::newRow("a file where its parent goes") << QStringLiteral("file/Somvale") << ENOTDIR;
        QTest::newRow("a name too long") << QString(300, QLatin1Char('n')) << ENAMETOOLONG;
    }
    void unusableFolderNamesTheReason() {
        QFETCH(QString, relative);
        QFETCH(int, error);
        QTemporaryDir root;
        QFile file(root.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        const QString folder = root.filePath(relative);
        QString why;
        QVERIFY(!SingleInstance::claim(folder, &why));
        QVERIFY2(why.contains(folder), qPrintable(why));
        QVERIFY2(why.contains(QString::fromLocal8Bit(std::strerror(error))), qPrintable(why));
    }
};

SOMVALE_TEST(TestSingleInstance)
#include "test_single_instance.moc"
