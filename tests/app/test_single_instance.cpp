#include "app/single_instance.h"

#include "support/test_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <memory>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace somvale;

namespace {

int unixMode(const QString& path) {
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The user the holder runs as when the test runs as root: root passes every permission check, so a
// read-only or foreign folder is only seen by another user.
constexpr uid_t nobody = 65534;

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool runsAsRoot() {
    return ::geteuid() == 0;
}

struct HolderOptions {
    // The holder may not write a single byte to any file, as on a full disk.
    bool noFileBytes = false;
    // The holder takes Qt's lock file, as an older build did.
    bool qtLockFile = false;
    // The holder runs as an ordinary user even when the test runs as root.
    bool unprivileged = false;
};

// The lock taken in a process of its own, held until `release()`.
class Holder {
public:
    explicit Holder(const QString& folder, HolderOptions options = {}) {
        m_process.setChildProcessModifier([options] {
            if (options.noFileBytes) {
                const rlimit none = {0, 0};
                ::setrlimit(RLIMIT_FSIZE, &none);
                ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails instead of killing
            }
            if (options.unprivileged && runsAsRoot() && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                ::_exit(3);
        });
        QStringList arguments;
        if (options.qtLockFile)
            arguments << QStringLiteral("--qt-lock-file");
        m_process.start(QStringLiteral(SINGLE_INSTANCE_HOLDER), arguments << folder);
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

        Holder first(folder, {.noFileBytes = true});
        QCOMPARE(first.answer(), "claimed");
        const QString holderFile =
            folder + QLatin1Char('/') + QLatin1StringView(SingleInstance::holderFileName);
        QVERIFY(!QFile::exists(holderFile) || unixMode(holderFile) == 0600);
        QString why;
        QVERIFY(!SingleInstance::claim(folder, &why));
        QCOMPARE(why, QStringLiteral("Somvale is already running; only one may run per user."));
        QVERIFY(first.release());
    }

    // Qt's lock file on the same name, as an older build held it, keeps this build out, and the other
    // way round; once it is let go, the lock is this build's.
    void olderHolderOfTheLockFileExcludes() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Somvale"));
        QVERIFY(QDir().mkpath(folder));

        Holder older(folder, {.qtLockFile = true});
        QCOMPARE(older.answer(), "claimed");
        QString why;
        SingleInstance::Refusal refusal = SingleInstance::Refusal::none;
        QVERIFY(!SingleInstance::claim(folder, &why, &refusal));
        QCOMPARE(refusal, SingleInstance::Refusal::running);
        QCOMPARE(why, QStringLiteral("Somvale is already running (process %1); only one may run per user.")
                          .arg(older.pid()));
        QVERIFY(older.release());

        const auto claimed = SingleInstance::claim(folder, &why);
        QVERIFY2(claimed, qPrintable(why));
        Holder lateOlder(folder, {.qtLockFile = true});
        QCOMPARE(lateOlder.answer(), "refused");
    }

    // Whatever else stands at the lock file's name is the program's to replace: a symbolic link goes
    // (what it leads to stays as it was), a folder is moved aside whole, a named pipe goes. The lock is
    // then taken on a regular file of that name and keeps a second launch out.
    void oddEntryAtTheLockFileIsReplaced_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("a symbolic link to a file") << QStringLiteral("link");
        QTest::newRow("a symbolic link to nothing") << QStringLiteral("dangling");
        QTest::newRow("a symbolic link to a folder") << QStringLiteral("folder link");
        QTest::newRow("an empty folder") << QStringLiteral("empty folder");
        QTest::newRow("a folder with a file") << QStringLiteral("folder");
        QTest::newRow("a named pipe") << QStringLiteral("pipe");
    }
    void oddEntryAtTheLockFileIsReplaced() {
        QFETCH(QString, entry);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Somvale"));
        QVERIFY(QDir().mkpath(folder));
        const QString lockFile = folder + QLatin1Char('/') + QLatin1StringView(SingleInstance::holderFileName);
        const QString target = root.filePath(QStringLiteral("elsewhere"));
        const QByteArray lock = QFile::encodeName(lockFile);
        if (entry == QLatin1String("link") || entry == QLatin1String("dangling")) {
            if (entry == QLatin1String("link"))
                QVERIFY(writeFile(target, "the user's own\n"));
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), lock.constData()), 0);
        } else if (entry == QLatin1String("folder link")) {
            QVERIFY(QDir().mkpath(target));
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), lock.constData()), 0);
        } else if (entry == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(lock.constData(), 0600), 0);
        } else {
            QVERIFY(QDir().mkpath(lockFile));
            if (entry == QLatin1String("folder"))
                QVERIFY(writeFile(lockFile + QStringLiteral("/kept"), "kept\n"));
        }

        Holder first(folder);
        QCOMPARE(first.answer(), "claimed");
        const QByteArray asideNote = first.answer();
        struct stat info = {};
        QCOMPARE(::lstat(lock.constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        QString why;
        SingleInstance::Refusal refusal = SingleInstance::Refusal::none;
        QVERIFY(!SingleInstance::claim(folder, &why, &refusal));
        QCOMPARE(refusal, SingleInstance::Refusal::running);
        QCOMPARE(why, QStringLiteral("Somvale is already running (process %1); only one may run per user.")
                          .arg(first.pid()));

        if (entry == QLatin1String("link"))
            QCOMPARE(readFile(target), QByteArray("the user's own\n"));
        if (entry == QLatin1String("folder link"))
            QVERIFY(QFileInfo(target).isDir());
        const QStringList aside = QDir(folder).entryList({QStringLiteral("somvale.lock.aside-*")}, QDir::Dirs);
        QCOMPARE(aside.size(), entry == QLatin1String("folder") ? 1 : 0);
        if (entry == QLatin1String("folder"))
            QCOMPARE(readFile(folder + QLatin1Char('/') + aside.constFirst() + QStringLiteral("/kept")),
                     QByteArray("kept\n"));
        // What is kept is named, with the place it went to; what is taken away leaves nothing to name.
        const QByteArray expectedNote =
            entry == QLatin1String("folder")
                ? QStringLiteral("Somvale found a folder at %1, where its lock file belongs, and moved it aside, "
                                 "whole, to %2.")
                      .arg(lockFile, folder + QLatin1Char('/') + aside.constFirst())
                      .toLocal8Bit()
                : QByteArray("nothing moved aside");
        QCOMPARE(asideNote, expectedNote);
        QVERIFY(first.release());
    }

    // Launches that find a symbolic link at the name at the same moment take turns replacing it:
    // exactly one of them runs, each time.
    void launchesReplacingTheLockFileTogetherLetOneRun() {
        for (int round = 0; round < 10; ++round) {
            QTemporaryDir root;
            const QString folder = root.filePath(QStringLiteral("Somvale"));
            QVERIFY(QDir().mkpath(folder));
            const QByteArray lock =
                QFile::encodeName(folder + QLatin1Char('/') + QLatin1StringView(SingleInstance::holderFileName));
            QCOMPARE(::symlink("/nonexistent", lock.constData()), 0);
            std::vector<std::unique_ptr<Holder>> holders;
            for (int i = 0; i < 3; ++i)
                holders.push_back(std::make_unique<Holder>(folder));
            int claimed = 0;
            for (const auto& holder : holders) {
                const QByteArray answer = holder->answer();
                QVERIFY2(answer == "claimed" || answer.startsWith("Somvale is already running"), answer.constData());
                claimed += answer == "claimed" ? 1 : 0;
            }
            QCOMPARE(claimed, 1);
        }
    }

    // A folder that cannot be used names the system's own reason, for the level that failed.
    void unusableFolderNamesTheReason_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("error");
        QTest::newRow("a file where the folder goes") << QStringLiteral("file") << ENOTDIR;
        QTest::newRow("a file where its parent goes") << QStringLiteral("file/Somvale") << ENOTDIR;
        QTest::newRow("a name too long") << QString(300, QLatin1Char('n')) << ENAMETOOLONG;
        QTest::newRow("a read-only home") << QStringLiteral("read-only/.local/share/Somvale") << EACCES;
        QTest::newRow("a folder of another user") << QStringLiteral("foreign") << EPERM;
    }
    void unusableFolderNamesTheReason() {
        QFETCH(QString, relative);
        QFETCH(int, error);
        QTemporaryDir root;
        QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ExeGroup | QFile::ExeOther));
        QFile file(root.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("read-only")));
        QVERIFY(
            QFile::setPermissions(root.filePath(QStringLiteral("read-only")),
                                  QFile::ReadOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        if (relative == QLatin1String("foreign")) {
            if (!runsAsRoot())
                QSKIP("a folder of another user needs a test run as root");
            QVERIFY(QDir(root.path()).mkdir(relative));
        }

        const QString folder = root.filePath(relative);
        Holder holder(folder, {.unprivileged = true});
        const QString why = QString::fromLocal8Bit(holder.answer());
        QVERIFY2(why.contains(folder), qPrintable(why));
        QVERIFY2(why.contains(QString::fromLocal8Bit(std::strerror(error))), qPrintable(why));
    }

    // A folder its owner cannot read or search is made owner-only and used.
    void folderWithoutReadAccessIsMadePrivate() {
        QTemporaryDir root;
        QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ExeGroup | QFile::ExeOther));
        const QString folder = root.filePath(QStringLiteral("Somvale"));
        QVERIFY(QDir().mkpath(folder));
        if (runsAsRoot())
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), nobody, nobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0300), 0);

        Holder holder(folder, {.unprivileged = true});
        QCOMPARE(holder.answer(), "claimed");
        QCOMPARE(unixMode(folder), 0700);
        QVERIFY(holder.release());
    }
};

SOMVALE_TEST(TestSingleInstance)
#include "test_single_instance.moc"
