#include "damaged_files.h"
#include "program_home.h"
#include "private_x_server.h"
#include "program_run.h"
#include "scripted_relay.h"
#include "support/fake_notification_server.h"
#include "support/full_pipe.h"
#include "support/notify_socket.h"
#include "support/private_dbus.h"
#include "support/pulse_server.h"
#include "support/test_registry.h"
#include "app/program_end.h"
#include "text/l10n.h"

#include <QBuffer>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace somvale;
using namespace somvale::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Recognisable secrets: none may appear in any file the program writes or in its output.
const QByteArray languageModelKey = "sk-e2e-SECRET-KEY-5d20c1";
const QByteArray relayToken = "tok-e2e-SECRET-TOKEN-91bc";
const QByteArray relayPepper = "pep-e2e-SECRET-PEPPER-7f3a";

const L10n zh(AppLanguage::zh);

// What a launch records: the language stays Chinese, the default.
QString noteOf(const QJsonObject& event) {
    return event.value(QStringLiteral("note")).toString();
}
QString kindOf(const QJsonObject& event) {
    return event.value(QStringLiteral("kind")).toString();
}
QString voteOf(const QJsonObject& event) {
    return event.value(QStringLiteral("vote")).toString();
}

// The index of the first event from `from` on that satisfies `match`, or -1.
template <typename Match>
qsizetype indexOf(const QList<QJsonObject>& events, Match match, qsizetype from = 0) {
    for (qsizetype i = std::max<qsizetype>(from, 0); i < events.size(); ++i)
        if (match(events.at(i)))
            return i;
    return -1;
}

// How many events from `from` on satisfy `match`.
template <typename Match>
qsizetype countOf(const QList<QJsonObject>& events, Match match, qsizetype from = 0) {
    return std::count_if(events.cbegin() + std::clamp<qsizetype>(from, 0, events.size()), events.cend(),
                         match);
}

auto noted(const QString& kind, const QString& note) {
    return [=](const QJsonObject& e) { return kindOf(e) == kind && noteOf(e) == note; };
}

auto alarmRecord() {
    const QString prefix = zh.logAlarm(QStringLiteral("x")).chopped(1);
    return [=](const QJsonObject& e) { return noteOf(e).startsWith(prefix); };
}

auto cycleWith(const QString& vote) {
    return [=](const QJsonObject& e) { return kindOf(e) == QLatin1String("cycle") && voteOf(e) == vote; };
}

// True when the JPEG carries no metadata segment: no APP1 (Exif, XMP), no APP13, no comment.
bool jpegWithoutMetadata(const QByteArray& jpeg) {
    if (!jpeg.startsWith("\xFF\xD8"))
        return false;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        if (static_cast<unsigned char>(jpeg.at(at)) != 0xFF)
            return false;
        const auto marker = static_cast<unsigned char>(jpeg.at(at + 1));
        if (marker == 0xDA) // start of scan: the headers are over
            return true;
        if (marker == 0xE1 || marker == 0xED || marker == 0xFE)
            return false;
        const int length =
            (static_cast<unsigned char>(jpeg.at(at + 2)) << 8) | static_cast<unsigned char>(jpeg.at(at + 3));
        at += 2 + length;
    }
    return false;
}

// The permission bits of a file or folder.
int unixMode(const QString& path) {
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The program's surroundings for one case: a home, a private bus with a notification server, and the
// environment that names them.
struct Surroundings {
    ProgramHome home;
    PrivateDBus bus;
    std::unique_ptr<FakeNotificationServer> notifications;
    QProcessEnvironment env;

    Surroundings() {
        home.drawStills(3);
        if (bus.isRunning()) {
            notifications =
                std::make_unique<FakeNotificationServer>(bus.connect(QStringLiteral("notifications")));
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
            env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
        }
    }

    [[nodiscard]] bool ready() const {
        return home.isValid() && bus.isRunning() && notifications && notifications->isRunning();
    }

    [[nodiscard]] bool notified(const QString& title) const {
        for (const ReceivedNotification& n : notifications->notifications())
            if (n.summary == title)
                return true;
        return false;
    }
    [[nodiscard]] std::optional<ReceivedNotification> notification(const QString& title) const {
        for (const ReceivedNotification& n : notifications->notifications())
            if (n.summary == title)
                return n;
        return std::nullopt;
    }

    // The program's sound client talks to the test's own server, never to the user's.
    void useSoundServer(const PulseServer& sound) { env.insert(sound.clientEnvironment()); }
    // The program asks the test's relay.
    [[nodiscard]] bool useRelay(ScriptedRelay& relay) {
        if (!relay.listen())
            return false;
        env.insert(QStringLiteral("TIRRA_RELAY_BASE"), relay.base().toString());
        return true;
    }
    // Five seconds between rounds keeps a night short.
    void shortInterval() const {
        home.writePreferences(
            QJsonObject{{QStringLiteral("guard.intervalSeconds"), QJsonObject{{u"int"_s, u"5"_s}}}});
    }
};

// What the program did, for a failure message: the last events and the end of its error output.
QByteArray story(const ProgramHome& home, ProgramRun& run) {
    QByteArray text = "last events:";
    const QList<QJsonObject> events = home.events();
    for (qsizetype i = std::max<qsizetype>(0, events.size() - 30); i < events.size(); ++i)
        text += "\n  " + QJsonDocument(events.at(i)).toJson(QJsonDocument::Compact).left(300);
    text += "\nprogram output (end):\n" + run.errorOutput().right(1500);
    // QTest cuts long messages: the whole story goes to the log, the message only points at it.
    qWarning().noquote() << QString::fromUtf8(text);
    return QByteArrayLiteral(" (the program's story is above)");
}

// The story only when a check failed, so that passing checks leave the log alone.
QByteArray storyIf(bool failed, const ProgramHome& home, ProgramRun& run) {
    return failed ? story(home, run) : QByteArray();
}

// Runs the test's event loop until `done` holds; fails with the program's story otherwise.
#define WAIT_FOR(run, home, done, timeoutMs, what)                                                           \
    do {                                                                                                     \
        const bool waited = (run).waitUntil(done, timeoutMs);                                                \
        const QByteArray message = waited ? QByteArray() : QByteArray(what) + story(home, run);              \
        QVERIFY2(waited, message.constData());                                                               \
    } while (false)

// Waits out the settle minute, then turns the relay's answer to mask-off and waits for the alarm's
// notification and record. The caller returns when this failed (QTest::currentTestFailed()).
void ringAfterTheSettleMinute(const Surroundings& s, ProgramRun& run, ScriptedRelay& relay) {
    const auto settled = noted(QStringLiteral("lifecycle"), zh.settleDone());
    WAIT_FOR(
        run, s.home, [&] { return indexOf(s.home.events(), settled) >= 0; }, 90000,
        "no settle line within 90 s of the start");
    relay.setVote("MASK_OFF");
    WAIT_FOR(
        run, s.home, [&] { return s.notified(zh.notifyAlarmTitle()); }, 40000,
        "no mask-off notification after the settle minute");
    WAIT_FOR(
        run, s.home, [&] { return indexOf(s.home.events(), alarmRecord()) >= 0; }, 5000, "no alarm record");
}

// The secrets appear nowhere the program wrote, nor in its output.
void expectNoSecrets(const ProgramHome& home, ProgramRun& run) {
    const QByteArray output = run.output() + run.errorOutput();
    for (const QByteArray& secret : {languageModelKey, relayToken, relayPepper}) {
        QVERIFY2(!output.contains(secret), secret.constData());
        for (const QString& path : home.allFiles()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(secret), qPrintable(path + QStringLiteral(" holds a secret")));
        }
    }
}

// SIGTERM (or another quit signal) ends the program within a few seconds with status 0, and the event
// log ends with the will-stop record.
void expectOrderlyQuit(const ProgramHome& home, ProgramRun& run, int signal = SIGTERM) {
    run.sendSignal(signal);
    QVERIFY2(run.waitForExit(10000), "the program did not exit within 10 s of the signal");
    const bool normal = run.exitedNormally();
    QVERIFY2(normal, QByteArray("the program did not exit normally" + storyIf(!normal, home, run)).constData());
    QCOMPARE(run.exitCode(), 0);
    const QList<QJsonObject> events = home.events();
    QVERIFY(!events.isEmpty());
    QCOMPARE(kindOf(events.last()), QStringLiteral("app"));
    QCOMPARE(noteOf(events.last()), zh.appWillStop());
}

} // namespace

// The real program, from the outside: the files it writes, what the relay and the notification server
// receive, its exit status and its output.
class WholeProgramTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFileInfo(ProgramRun::binary()).isExecutable(), qPrintable(ProgramRun::binary()));
    }

    // A night: mask on through the settle minute, mask off after it; the alarm rings after the second
    // mask-off; SIGTERM ends it cleanly.
    void nightRingsAfterTheSettleMinute() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        s.shortInterval();
        ScriptedRelay relay(relayPepper, relayToken);
        QVERIFY(s.useRelay(relay));
        s.env.insert(QStringLiteral("MINIMAX_API_KEY"), QString::fromLatin1(languageModelKey));
        s.env.insert(QStringLiteral("MINIMAX_ENDPOINT"),
                     relay.base().toString() + QStringLiteral("/v1/chat/completions"));

        ProgramRun run(s.home, s.env);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const auto started = noted(QStringLiteral("guard"), zh.logStarted());
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), started) >= 0; }, 30000, "no guard start");
        ringAfterTheSettleMinute(s, run, relay);
        if (QTest::currentTestFailed())
            return;

        // The event log: start, mask-on rounds, the settle line, two mask-off rounds, the alarm.
        const QList<QJsonObject> events = s.home.events();
        const qsizetype launch = indexOf(events, noted(QStringLiteral("app"), zh.logOpened()));
        const qsizetype start = indexOf(events, started);
        const qsizetype settle = indexOf(events, noted(QStringLiteral("lifecycle"), zh.settleDone()));
        const qsizetype alarm = indexOf(events, alarmRecord());
        QVERIFY(launch >= 0 && launch < start && start < settle && settle < alarm);
        QVERIFY(indexOf(events, cycleWith(QStringLiteral("MASK_ON")), start) < settle);
        qsizetype maskOffs = 0;
        for (qsizetype i = settle; i < alarm; ++i)
            maskOffs += cycleWith(QStringLiteral("MASK_OFF"))(events.at(i)) ? 1 : 0;
        QCOMPARE(maskOffs, 2);
        QCOMPARE(indexOf(events, alarmRecord(), alarm + 1), -1);
        QCOMPARE(s.notification(zh.notifyAlarmTitle())->urgency(), 2);

        // The relay: configuration, device token, classify, in that order; one token, reused.
        const QList<QByteArray> paths = relay.paths();
        QVERIFY(paths.size() >= 3);
        QCOMPARE(paths.mid(0, 3), (QList<QByteArray>{"/v1/config", "/v1/auth/device", "/v1/classify"}));
        QCOMPARE(paths.count("/v1/config"), 1);
        QCOMPARE(paths.count("/v1/auth/device"), 1);
        const QList<LoopbackRequest> classifies = relay.classifyRequests();
        QVERIFY(classifies.size() >= 4);
        for (const LoopbackRequest& request : classifies) {
            QCOMPARE(request.header("Authorization"), "Bearer " + relayToken);
            const QByteArray jpeg = ScriptedRelay::uploadedImage(request);
            QVERIFY(jpegWithoutMetadata(jpeg));
            QVERIFY(!jpeg.contains("e2e-still-metadata"));
            QBuffer buffer;
            buffer.setData(jpeg);
            QImageReader reader(&buffer, "JPEG");
            const QSize size = reader.size();
            QVERIFY(size.isValid());
            QVERIFY(std::max(size.width(), size.height()) <= 640);
        }

        expectOrderlyQuit(s.home, run);
        // The archive once every write has ended (a save in flight holds a 13th still for a moment):
        // stills with their sidecars, at most 12, owner-only.
        const QStringList stills = s.home.archivedStills();
        QVERIFY(!stills.isEmpty() && stills.size() <= 12);
        QCOMPARE(s.home.archivedSidecars().size(), stills.size());
        for (const QString& still : stills)
            QVERIFY(QFile::exists(s.home.maskFrames() + QLatin1Char('/') +
                                  QString(still).replace(u".jpg"_s, u".json"_s)));
        QCOMPARE(unixMode(s.home.dataFolder()), 0700);
        QCOMPARE(unixMode(s.home.maskFrames()), 0700);
        for (const QString& name : QDir(s.home.maskFrames()).entryList(QDir::Files))
            QCOMPARE(unixMode(s.home.maskFrames() + QLatin1Char('/') + name), 0600);

        expectNoSecrets(s.home, run);
        // The alarm still rang at the quit signal: its notification went with the program.
        QVERIFY(s.notifications->closeCalls().contains(s.notification(zh.notifyAlarmTitle())->id));
    }

    // The relay unreachable and no language-model key: the rounds record transport errors, the guard
    // trips with the "guard-failed" notification, and the program keeps running.
    void relayDownWithoutKeyTripsTheGuard() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        s.shortInterval();
        s.env.insert(QStringLiteral("TIRRA_RELAY_BASE"),
                     QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));

        ProgramRun run(s.home, s.env);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        // Two failures open the circuit; the skip after them is the third round without a judgment.
        WAIT_FOR(
            run, s.home, [&] { return s.notified(zh.guardFailedTitle()); }, 60000,
            "no guard-failed notification within 60 s");
        const QList<QJsonObject> events = s.home.events();
        QVERIFY(indexOf(events, [](const QJsonObject& e) {
                    return kindOf(e) == QLatin1String("cycle") &&
                           e.value(QStringLiteral("error")) == QLatin1String("transport");
                }) >= 0);
        QTest::qWait(2000);
        QVERIFY(run.isRunning());
        expectOrderlyQuit(s.home, run);
        expectNoSecrets(s.home, run);
    }

    // A sound server that stopped answering before the launch holds up neither the window nor the
    // night: the camera's device lookup leaves the server alone, so the rounds begin at once.
    void soundServerHungBeforeLaunchHoldsNothingUp() {
        PulseServer sound;
        if (const QString why = sound.startOrWhyNot(); !why.isEmpty())
            QSKIP(qPrintable(why));
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        s.shortInterval();
        s.useSoundServer(sound);
        ScriptedRelay relay(relayPepper, relayToken);
        QVERIFY(s.useRelay(relay));
        sound.pause();

        ProgramRun run(s.home, s.env);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const auto rounds = [&] { return countOf(s.home.events(), cycleWith(QStringLiteral("MASK_ON"))); };
        // A first connection to the stopped server takes a minute; the rounds come 5 s apart.
        WAIT_FOR(
            run, s.home, [&] { return rounds() >= 2; }, 30000,
            "fewer than two rounds within 30 s of the launch");
        expectOrderlyQuit(s.home, run);
    }

    // A sound server that stops answering (SIGSTOP) during the night: the alarm and its notification go
    // out, the rounds keep their pace, the silent siren is recorded once with its reason, the siren
    // plays once the server answers again, and SIGTERM still ends the night in order.
    void hungSoundServerKeepsTheNightGoing() {
        PulseServer sound;
        if (const QString why = sound.startOrWhyNot(); !why.isEmpty())
            QSKIP(qPrintable(why));
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        s.shortInterval();
        s.useSoundServer(sound);
        ScriptedRelay relay(relayPepper, relayToken);
        QVERIFY(s.useRelay(relay));

        ProgramRun run(s.home, s.env);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const auto started = noted(QStringLiteral("guard"), zh.logStarted());
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), started) >= 0; }, 30000, "no guard start");
        sound.pause();
        ringAfterTheSettleMinute(s, run, relay);
        if (QTest::currentTestFailed())
            return;
        const auto silent = noted(QStringLiteral("lifecycle"), zh.logAlarmSilent());
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), silent) >= 0; }, 15000,
            "no silent-siren record while the sound server hangs");
        // Three more rounds while the server still hangs: 5 s apart, not one in 96 s.
        const qsizetype alarm = indexOf(s.home.events(), alarmRecord());
        const auto roundsAfterAlarm = [&] {
            return countOf(
                s.home.events(), [](const QJsonObject& e) { return kindOf(e) == QLatin1String("cycle"); },
                alarm + 1);
        };
        WAIT_FOR(
            run, s.home, [&] { return roundsAfterAlarm() >= 3; }, 30000,
            "the rounds stopped while the sound server hangs");
        const QList<QJsonObject> events = s.home.events();
        const qsizetype silentAt = indexOf(events, silent);
        QVERIFY(events.at(silentAt).value(u"reason"_s).toString().contains(u"did not answer"_s));
        QCOMPARE(indexOf(events, silent, silentAt + 1), -1);

        sound.resume();
        WAIT_FOR(
            run, s.home, [&] { return sound.playingStreams() >= 1; }, 30000,
            "the siren did not play once the sound server answered again");
        sound.pause();
        expectOrderlyQuit(s.home, run);
        sound.resume();
    }

    // A sound server stopped before the launch and resumed 12 s later, during the night: the start
    // says the microphone is not known yet, never that it is refused, and once the server lists its
    // microphone listening starts, recorded in the event log and in the output.
    void soundServerResumedDuringTheNightStartsListening() {
        PulseServer sound;
        if (const QString why = sound.startOrWhyNot(true, true); !why.isEmpty())
            QSKIP(qPrintable(why));
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        s.shortInterval();
        s.useSoundServer(sound);
        ScriptedRelay relay(relayPepper, relayToken);
        QVERIFY(s.useRelay(relay));
        sound.pause();

        ProgramRun run(s.home, s.env);
        QDeadlineTimer resumeAt(12000);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const auto notKnown = noted(QStringLiteral("lifecycle"), zh.logMicNotKnownYet());
        // The server stays paused until the start has said so, however long a loaded machine takes.
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), notKnown) >= 0; }, 60000,
            "the start did not say that the microphone is not known yet");
        if (!resumeAt.hasExpired())
            run.waitUntil([] { return false; }, int(resumeAt.remainingTime()));
        sound.resume();
        const auto found = noted(QStringLiteral("lifecycle"), zh.logMicAppeared());
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), found) >= 0; }, 60000,
            "listening did not start once the sound server answered");
        WAIT_FOR(
            run, s.home, [&] { return run.errorOutput().contains(zh.logMicAppeared().toUtf8()); }, 5000,
            "the output does not say that listening started");
        const QList<QJsonObject> events = s.home.events();
        QCOMPARE(indexOf(events, noted(QStringLiteral("lifecycle"), zh.logMic(false))), -1);
        QVERIFY(indexOf(events, notKnown) < indexOf(events, found));
        // The sine source is heard: the program records from it.
        WAIT_FOR(
            run, s.home, [&] { return sound.recordingStreams() >= 1; }, 10000, "nothing records the microphone");
        expectOrderlyQuit(s.home, run);
    }

    // A second launch while one runs says so and exits non-zero; the first goes on untouched.
    void secondLaunchIsRefused() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        ProgramRun first(s.home, s.env);
        QVERIFY(first.start({}));
        const auto launched = noted(QStringLiteral("app"), zh.logOpened());
        WAIT_FOR(
            first, s.home, [&] { return indexOf(s.home.events(), launched) >= 0; }, 30000,
            "no launch record");
        const qsizetype eventsBefore = s.home.events().size();

        ProgramRun second(s.home, s.env);
        QVERIFY(second.start({QStringLiteral("-autoStartGuard")}));
        QVERIFY(second.waitForExit(20000));
        QVERIFY(second.exitCode() != 0);
        QVERIFY2(second.errorOutput().contains("already running"), second.errorOutput().constData());
        QCOMPARE(s.home.events().size(), eventsBefore);
        QVERIFY(first.isRunning());
        QVERIFY(QFile::exists(s.home.dataFolder() + QStringLiteral("/somvale.lock")));
        expectOrderlyQuit(s.home, first);
    }

    // Under systemd (a stand-in NOTIFY_SOCKET and a watchdog interval): the launch says it is ready once
    // the night is up, pings the watchdog while it runs and says that it stops at a quit signal.
    void underSystemdTheProgramSaysItIsReadyAndAlive() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        ScriptedRelay relay(relayPepper, relayToken);
        QVERIFY(s.useRelay(relay));
        NotifySocket systemd;
        QVERIFY(systemd.isBound());
        s.env.insert(QStringLiteral("NOTIFY_SOCKET"), QFile::decodeName(systemd.path()));
        s.env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("1000000"));

        ProgramRun run(s.home, s.env);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        QList<QByteArray> said;
        WAIT_FOR(
            run, s.home,
            [&] {
                said += systemd.take();
                return said.contains("READY=1");
            },
            30000, "no READY=1 within 30 s of the launch");
        const auto started = noted(QStringLiteral("guard"), zh.logStarted());
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), started) >= 0; }, 10000,
            "ready without a night");
        WAIT_FOR(
            run, s.home,
            [&] {
                said += systemd.take();
                return said.count("WATCHDOG=1") >= 3;
            },
            10000, "the watchdog is not pinged");
        expectOrderlyQuit(s.home, run);
        said += systemd.take();
        QCOMPARE(said.count("READY=1"), 1);
        QCOMPARE(said.count("STOPPING=1"), 1);
        QVERIFY(said.indexOf("STOPPING=1") > said.indexOf("READY=1"));
    }

    // A folder at the lock file's name is kept, moved aside, and where it went is said once on the
    // output and once in the event log.
    void aFolderAtTheLockFileIsMovedAsideAndNamed() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        const QString lockFile = s.home.dataFolder() + QStringLiteral("/somvale.lock");
        QVERIFY(QDir().mkpath(lockFile));
        writeFile(lockFile + QStringLiteral("/kept"), "kept\n");

        ProgramRun run(s.home, s.env);
        QVERIFY(run.start({}));
        const QString opening = QStringLiteral("Somvale found a folder at %1, ").arg(lockFile);
        const auto named = [&](const QJsonObject& e) { return noteOf(e).startsWith(opening); };
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), named) >= 0; }, 30000,
            "the folder moved aside is not named in the event log");
        const QStringList aside =
            QDir(s.home.dataFolder()).entryList({QStringLiteral("somvale.lock.aside-*")}, QDir::Dirs);
        QCOMPARE(aside.size(), 1);
        const QString asidePath = s.home.dataFolder() + QLatin1Char('/') + aside.constFirst();
        QCOMPARE(readFile(asidePath + QStringLiteral("/kept")), QByteArray("kept\n"));
        const QList<QJsonObject> events = s.home.events();
        QCOMPARE(countOf(events, named), 1);
        QCOMPARE(noteOf(events.at(indexOf(events, named))),
                 opening + QStringLiteral("where its lock file belongs, and moved it aside, whole, to %1.")
                               .arg(asidePath));
        expectOrderlyQuit(s.home, run);
        QCOMPARE(QByteArray(run.output() + run.errorOutput()).count(QFile::encodeName(asidePath)), 1);
    }

    // A stop request, a closed terminal and an interrupt each end a night in order, with the will-stop
    // record last. So do the two hang-ups of a closing terminal, or a second stop request, a few
    // milliseconds after the first: the quit the first one began goes on to its last record and status 0.
    void quitSignalsEndTheNightWithItsLastRecord_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second"); // 0: none
        QTest::newRow("SIGTERM") << int(SIGTERM) << 0;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 0;
        QTest::newRow("SIGINT") << int(SIGINT) << 0;
        QTest::newRow("SIGHUP twice") << int(SIGHUP) << int(SIGHUP);
        QTest::newRow("SIGTERM twice") << int(SIGTERM) << int(SIGTERM);
    }
    void quitSignalsEndTheNightWithItsLastRecord() {
        QFETCH(int, first);
        QFETCH(int, second);
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        ScriptedRelay relay(relayPepper, relayToken);
        QVERIFY(s.useRelay(relay));

        ProgramRun run(s.home, s.env);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const auto started = noted(QStringLiteral("guard"), zh.logStarted());
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), started) >= 0; }, 30000, "no guard start");
        if (second == 0) {
            expectOrderlyQuit(s.home, run, first);
            return;
        }
        run.sendSignal(first);
        QThread::msleep(5);
        expectOrderlyQuit(s.home, run, second);
    }

    // Started deaf to hang-ups, as under nohup, the program outlives its terminal: SIGHUP leaves the
    // night running.
    void hangUpUnderNohupLeavesTheNightRunning() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        ScriptedRelay relay(relayPepper, relayToken);
        QVERIFY(s.useRelay(relay));

        ProgramRun run(s.home, s.env);
        run.ignoreHangUp();
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const auto started = noted(QStringLiteral("guard"), zh.logStarted());
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), started) >= 0; }, 30000, "no guard start");
        run.sendSignal(SIGHUP);
        QTest::qWait(2000);
        QVERIFY(run.isRunning());
        QCOMPARE(indexOf(s.home.events(), noted(QStringLiteral("app"), zh.appWillStop())), -1);
        expectOrderlyQuit(s.home, run);
    }

    // The disk full from the launch on: not one byte can be written to any file. The program still
    // guards and rings for a mask off, keeps every line already in its log, and leaves its
    // preferences readable.
    void fullDiskAtLaunchStillGuards() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        s.shortInterval();
        QDir().mkpath(s.home.maskFrames());
        writeFile(s.home.eventLog(), damaged::earlierEventLines);
        ScriptedRelay relay(relayPepper, relayToken);
        QVERIFY(s.useRelay(relay));

        ProgramRun run(s.home, s.env);
        run.limitFileSize(0);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        // Nothing reaches the event log, so the night is followed in the program's system-log lines.
        const QByteArray settled = zh.settleDone().toUtf8();
        WAIT_FOR(
            run, s.home, [&] { return run.errorOutput().contains(settled); }, 120000,
            "no settle line within 120 s of the launch");
        relay.setVote("MASK_OFF");
        WAIT_FOR(
            run, s.home, [&] { return s.notified(zh.notifyAlarmTitle()); }, 40000,
            "no mask-off notification after the settle minute");

        run.sendSignal(SIGTERM);
        QVERIFY2(run.waitForExit(10000), "the program did not exit within 10 s of SIGTERM");
        QVERIFY(run.exitedNormally());
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(readFile(s.home.eventLog()).startsWith(damaged::earlierEventLines));
        QJsonParseError error;
        const QJsonDocument preferences = QJsonDocument::fromJson(readFile(s.home.preferencesFile()), &error);
        QVERIFY2(error.error == QJsonParseError::NoError && preferences.isObject(),
                 qPrintable(error.errorString()));
        QCOMPARE(preferences.object().value(QStringLiteral("guard.intervalSeconds")).toObject(),
                 (QJsonObject{{u"int"_s, u"5"_s}}));
    }

    // Damaged files at start: the program starts, keeps what it can read and loses nothing else.
    void damagedFilesAtStart() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        ScriptedRelay relay(relayPepper, relayToken);
        QVERIFY(s.useRelay(relay));

        QDir().mkpath(QFileInfo(s.home.preferencesFile()).path());
        writeFile(s.home.preferencesFile(), damaged::truncatedPreferences);
        QDir().mkpath(s.home.maskFrames());
        writeFile(s.home.eventLog(), damaged::earlierEventLines + damaged::tornEventLine);
        const QString frames = s.home.maskFrames() + QLatin1Char('/');
        const QByteArray goodStill = readFile(s.home.cameraFolder() + QStringLiteral("/still-00.jpg"));
        const QMap<QString, QByteArray> archive{
            {frames + QStringLiteral("frame-1781560800000-aaaaaaaa.jpg"), goodStill},
            {frames + QStringLiteral("frame-1781560800000-aaaaaaaa.json"), damaged::readableSidecar},
            {frames + QStringLiteral("frame-1781560808000-bbbbbbbb.jpg"), goodStill},
            {frames + QStringLiteral("frame-1781560808000-bbbbbbbb.json"), damaged::garbageSidecar},
            {frames + QStringLiteral("frame-1781560816000-cccccccc.jpg"), damaged::notAnImage},
            {frames + QStringLiteral("frame-1781560816000-cccccccc.json"), damaged::readableSidecar},
        };
        for (auto it = archive.cbegin(); it != archive.cend(); ++it)
            writeFile(it.key(), it.value());

        ProgramRun run(s.home, s.env);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const auto launched = noted(QStringLiteral("app"), zh.logOpened());
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), launched) >= 0; }, 30000, "no launch record");
        // A round runs and is archived beside the damaged frames.
        WAIT_FOR(
            run, s.home, [&] { return s.home.archivedStills().size() > 3; }, 30000, "no still archived");

        // The earlier lines and the torn one are kept; the new lines start on a line of their own.
        const QByteArray log = readFile(s.home.eventLog());
        QVERIFY(log.startsWith(QByteArray(damaged::earlierEventLines + damaged::tornEventLine + "\n")));
        QCOMPARE(noteOf(s.home.events().at(0)), QStringLiteral("earlier night"));
        // The unreadable preferences are kept aside, whole; the program starts from the defaults.
        QCOMPARE(readFile(s.home.preferencesFile() + QStringLiteral(".corrupt")),
                 damaged::truncatedPreferences);
        // Nothing of the archive is lost, readable or not.
        for (auto it = archive.cbegin(); it != archive.cend(); ++it)
            QVERIFY2(readFile(it.key()) == it.value(), qPrintable(it.key()));

        expectOrderlyQuit(s.home, run);
    }

    // Stdout and stderr a full pipe nobody reads: the night goes on as if they took every line. The
    // rounds run, the alarm rings after the settle minute, and SIGTERM ends it with its last record.
    void nightGoesOnWhileNobodyReadsItsOutput() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        s.shortInterval();
        ScriptedRelay relay(relayPepper, relayToken);
        QVERIFY(s.useRelay(relay));
        // Every debug line too: far more output than a pipe holds.
        s.env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
        FullPipe output;
        QVERIFY(output.isFull());
        // The sanitizers' own reports at exit (the suppressions used) are no output of the program's:
        // they go to a file, so that they do not wait on the blocked pipe.
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const QString& name : {u"ASAN_OPTIONS"_s, u"LSAN_OPTIONS"_s, u"UBSAN_OPTIONS"_s})
            if (own.contains(name))
                s.env.insert(name, own.value(name) + u":log_path="_s + s.home.path(u"sanitizer-report"_s));

        ProgramRun run(s.home, s.env);
        run.sendOutputTo(output.writeEnd());
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        ringAfterTheSettleMinute(s, run, relay);
        if (QTest::currentTestFailed())
            return;
        const auto rounds = countOf(s.home.events(), cycleWith(QStringLiteral("MASK_ON")));
        QVERIFY2(rounds >= 5, QByteArray::number(rounds).constData());
        expectOrderlyQuit(s.home, run);
    }

    // Libraries that print on their own (fontconfig's debug output here, GLib's warnings elsewhere)
    // write to the process's stdout and stderr straight, past the program's writer: a blocked stream
    // must not hold up the thread they write from either.
    void nightGoesOnWhileALibraryWritesToABlockedOutput() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("sanitizer builds keep stdout and stderr as they are, for the sanitizers' reports at exit");
#endif
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        s.shortInterval();
        ScriptedRelay relay(relayPepper, relayToken);
        QVERIFY(s.useRelay(relay));
        // Every font match printed to stdout by fontconfig itself.
        s.env.insert(QStringLiteral("FC_DEBUG"), QStringLiteral("1"));
        FullPipe output;
        QVERIFY(output.isFull());

        ProgramRun run(s.home, s.env);
        run.sendOutputTo(output.writeEnd());
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const auto rounds = [&] { return countOf(s.home.events(), cycleWith(QStringLiteral("MASK_ON"))); };
        WAIT_FOR(
            run, s.home, [&] { return rounds() >= 3; }, 60000, "fewer than three rounds within 60 s");
        expectOrderlyQuit(s.home, run);
    }

    // --help and --version answer and exit 0 without starting a night or taking the lock; an option the
    // program does not know is refused with the usage and status 2.
    void commandLineOptionsAnswerWithoutStarting_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("expectedOut");
        QTest::addColumn<QByteArray>("expectedError");
        QTest::newRow("--help") << QStringLiteral("--help") << 0 << QByteArray("Usage: somvale")
                                << QByteArray();
        QTest::newRow("--version") << QStringLiteral("--version") << 0
                                   << QByteArray("Somvale " SOMVALE_VERSION "\n") << QByteArray();
        QTest::newRow("unknown option") << QStringLiteral("--fast") << 2 << QByteArray()
                                        << QByteArray("somvale: unknown option \"--fast\"\nUsage: somvale");
    }
    void commandLineOptionsAnswerWithoutStarting() {
        QFETCH(QString, argument);
        QFETCH(int, status);
        QFETCH(QByteArray, expectedOut);
        QFETCH(QByteArray, expectedError);
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));

        ProgramRun run(s.home, s.env);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard"), argument}));
        QVERIFY2(run.waitForExit(20000), "the program did not exit by itself");
        QVERIFY(run.exitedNormally());
        QCOMPARE(run.exitCode(), status);
        QVERIFY2(run.output().startsWith(expectedOut), run.output().constData());
        QVERIFY2(run.errorOutput().startsWith(expectedError), run.errorOutput().constData());
        QVERIFY2(!QFileInfo::exists(s.home.dataFolder()), "the data folder was made");
    }

    // A data folder that cannot be made: the launch names the system's reason, says once that nothing
    // is kept, and guards the night all the same.
    void unusableDataFolderStillGuards() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        writeFile(s.home.path(QStringLiteral("not-a-folder")), "x");
        s.env.insert(QStringLiteral("XDG_DATA_HOME"), s.home.path(QStringLiteral("not-a-folder")));

        ProgramRun run(s.home, s.env);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const QByteArray started = zh.logStarted().toUtf8();
        WAIT_FOR(
            run, s.home, [&] { return run.errorOutput().contains(started); }, 30000, "no guard start");
        const QByteArray reason = "cannot make its data folder " +
                                  QFile::encodeName(s.home.path(QStringLiteral("not-a-folder/Somvale"))) +
                                  ": " + QByteArray(std::strerror(ENOTDIR)) + ".";
        QVERIFY2(run.errorOutput().contains(reason), run.errorOutput().constData());
        QCOMPARE(run.errorOutput().count("NOTHING OF THIS NIGHT IS KEPT"), 1);
        run.sendSignal(SIGTERM);
        QVERIFY2(run.waitForExit(10000), "the program did not exit within 10 s of SIGTERM");
        QVERIFY(run.exitedNormally());
        QCOMPARE(run.exitCode(), 0);
    }

    // Relative base-directory values are ignored: the folders are the defaults under the home, never
    // under the folder the program was started in.
    void relativeBaseDirectoriesAreIgnored() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        s.env.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("relative-data"));
        s.env.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("relative-config"));
        s.shortInterval(); // in the default config folder, ~/.config

        ProgramRun run(s.home, s.env);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const auto started = noted(QStringLiteral("guard"), zh.logStarted());
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), started) >= 0; }, 30000,
            "no guard start in the default data folder");
        expectOrderlyQuit(s.home, run);
        for (const char* relative : {"relative-data", "relative-config"})
            QVERIFY2(!QFileInfo::exists(s.home.home() + QLatin1Char('/') + QLatin1StringView(relative)),
                     relative);
    }

    // Started with stdout and stderr closed, as some launchers leave them, the program's output
    // reaches none of its files: the lock file holds the holder's record alone, and the night is kept.
    void closedOutputStreamsReachNoFile() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        ProgramRun run(s.home, s.env);
        run.closeOutputStreams();
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const qint64 pid = run.pid();
        const auto started = noted(QStringLiteral("guard"), zh.logStarted());
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), started) >= 0; }, 30000, "no guard start");
        expectOrderlyQuit(s.home, run);
        const QList<QByteArray> lines = readFile(s.home.dataFolder() + QStringLiteral("/somvale.lock")).split('\n');
        QCOMPARE(lines.size(), 4); // process id, program name, host, and nothing after the last line feed
        QCOMPARE(lines.at(0), QByteArray::number(pid));
        QCOMPARE(lines.at(1), QFileInfo(ProgramRun::binary()).fileName().toUtf8());
        QVERIFY(lines.at(3).isEmpty());
    }

    // Without a display and with no platform asked for, the program runs on Qt's offscreen platform
    // and says so: the night starts by itself, and an unknown option still gets the usage and status 2.
    void noDisplayRunsOffscreen() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        const QByteArray offscreen = "running without a window, on Qt's offscreen platform";
        {
            ProgramRun refused(s.home, s.env);
            refused.leavePlatformUnset();
            QVERIFY(refused.start({QStringLiteral("--no-such-option")}));
            QVERIFY(refused.waitForExit(30000));
            QVERIFY2(refused.exitedNormally(), refused.errorOutput().constData());
            QCOMPARE(refused.exitCode(), 2);
            QVERIFY2(refused.errorOutput().contains("Usage: somvale"), refused.errorOutput().constData());
            QVERIFY(refused.errorOutput().contains(offscreen));
        }
        ProgramRun run(s.home, s.env);
        run.leavePlatformUnset();
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const auto started = noted(QStringLiteral("guard"), zh.logStarted());
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), started) >= 0; }, 30000, "no guard start");
        expectOrderlyQuit(s.home, run);
        QCOMPARE(run.errorOutput().count(offscreen), 1);
    }

    // The X server dies in the middle of a night: the program records the night's end with its cause
    // as its last event and ends with the status the service starts it again after, by itself: no
    // signal, no sanitizer's report.
    void displayThatGoesAwayEndsTheNightInTheRecord() {
        PrivateXServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        s.shortInterval();
        ProgramRun run(s.home, s.env);
        run.showOn(x.display());
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const auto started = noted(QStringLiteral("guard"), zh.logStarted());
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), started) >= 0; }, 30000, "no guard start");
        const auto round = [](const QJsonObject& e) { return kindOf(e) == QLatin1String("cycle"); };
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), round) >= 0; }, 30000, "no round of the night");

        x.kill();
        const bool exited = run.waitForExit(30000);
        QVERIFY2(exited, QByteArray("the program still runs 30 s after its display went away" +
                                    storyIf(!exited, s.home, run))
                             .constData());
        const bool normal = run.exitedNormally();
        QVERIFY2(normal, QByteArray("the program crashed" + storyIf(!normal, s.home, run)).constData());
        QCOMPARE(run.exitCode(), ProgramEnd::displayGoneStatus);
        const QByteArray errors = run.errorOutput();
        QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error"), errors.right(3000).constData());
        const QList<QJsonObject> events = s.home.events();
        QVERIFY(!events.isEmpty());
        QCOMPARE(kindOf(events.last()), QStringLiteral("app"));
        QCOMPARE(noteOf(events.last()), zh.appWillStopDisplayGone());
    }

    // Started with umask 000, nothing the process makes under the home, its own folders and files or
    // the libraries' caches, is open to others.
    void newFilesAreTheUsersAloneWhateverTheUmask() {
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        s.shortInterval();
        const QStringList before = entriesUnder(s.home.home());
        ProgramRun run(s.home, s.env);
        run.useUmask(0);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        WAIT_FOR(
            run, s.home, [&] { return !s.home.archivedSidecars().isEmpty(); }, 30000, "no still archived");
        expectOrderlyQuit(s.home, run);
        QStringList open;
        for (const QString& path : entriesUnder(s.home.home()))
            if (!before.contains(path) && (unixMode(path) & 077) != 0)
                open << QStringLiteral("%1 %2").arg(unixMode(path), 4, 8, QLatin1Char('0')).arg(path);
        QVERIFY2(open.isEmpty(), qPrintable(open.join(QLatin1Char('\n'))));
    }

    // A bus daemon that takes connections and never answers (hung, stopped) holds up nothing: it
    // counts as absent, with one line that says so, the night starts, and a quit signal still ends it
    // with its last record.
    void busThatNeverAnswersCountsAsAbsent_data() {
        QTest::addColumn<QString>("variable");
        QTest::newRow("session bus") << QStringLiteral("DBUS_SESSION_BUS_ADDRESS");
        QTest::newRow("system bus") << QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS");
    }
    void busThatNeverAnswersCountsAsAbsent() {
        QFETCH(QString, variable);
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        // Listening, so every connection is taken into the backlog, and never accepted or answered.
        const QString socketPath = s.home.path(QStringLiteral("silent-bus"));
        const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(silent >= 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socketPath);
        QVERIFY(name.size() < qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(silent, 64), 0);
        s.env.insert(variable, QStringLiteral("unix:path=") + socketPath);

        ProgramRun run(s.home, s.env);
        QVERIFY(run.start({QStringLiteral("-autoStartGuard")}));
        const auto started = noted(QStringLiteral("guard"), zh.logStarted());
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), started) >= 0; }, 40000, "no guard start");
        // The start asks the notification server last; the quit comes once it has its answer, so that
        // the start is whole with a bus that never answers.
        const QString notifications = zh.logNotify(true).left(3);
        const auto notificationsSaid = [&](const QJsonObject& e) { return noteOf(e).startsWith(notifications); };
        WAIT_FOR(
            run, s.home, [&] { return indexOf(s.home.events(), notificationsSaid) >= 0; }, 40000,
            "the start said nothing of the notifications");
        expectOrderlyQuit(s.home, run);
        ::close(silent);
        QCOMPARE(run.errorOutput().count("took the connection but did not answer"), 1);
        QVERIFY(run.errorOutput().contains(name));
    }

    // A second launch, from the desktop's launcher say, asks the running program over the session bus to
    // bring its window to the front and exits with status 1. The program here runs offscreen, as a
    // service does, and answers that it has no window to show; with no session bus the refusal alone is
    // said.
    void secondLaunchAsksTheRunningProgramForItsWindow_data() {
        QTest::addColumn<bool>("sessionBus");
        QTest::newRow("a session bus") << true;
        QTest::newRow("no session bus") << false;
    }
    void secondLaunchAsksTheRunningProgramForItsWindow() {
        QFETCH(bool, sessionBus);
        Surroundings s;
        QVERIFY2(s.ready(), qPrintable(s.bus.error()));
        if (!sessionBus)
            s.env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                         QStringLiteral("unix:path=") + s.home.path(QStringLiteral("no-session-bus")));
        ProgramRun first(s.home, s.env);
        QVERIFY(first.start({}));
        const auto launched = noted(QStringLiteral("app"), zh.logOpened());
        WAIT_FOR(
            first, s.home, [&] { return indexOf(s.home.events(), launched) >= 0; }, 30000,
            "no launch record");
        if (sessionBus) {
            QDBusConnection look = s.bus.connect(QStringLiteral("look"));
            WAIT_FOR(
                first, s.home,
                [&] { return look.interface()->isServiceRegistered(QStringLiteral("org.somvale.Somvale")).value(); },
                10000, "the running program owns no name on the session bus");
            QCOMPARE(look.interface()->servicePid(QStringLiteral("org.somvale.Somvale")).value(), uint(first.pid()));
        }

        ProgramRun second(s.home, s.env);
        QVERIFY(second.start({}));
        QVERIFY(second.waitForExit(20000));
        QCOMPARE(second.exitCode(), 1);
        const QByteArray said = second.errorOutput();
        const QByteArray refusal = "Somvale is already running (process " + QByteArray::number(first.pid());
        QVERIFY2(said.contains(refusal), said.constData());
        QCOMPARE(said.contains("It runs without a window (as the service does): stop it to use the window."),
                 sessionBus);
        QVERIFY(first.isRunning());
        expectOrderlyQuit(s.home, first);
    }

private:
    // Every file and folder under `root`, symbolic links not followed.
    static QStringList entriesUnder(const QString& root) {
        QStringList entries;
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        return entries;
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

SOMVALE_TEST(WholeProgramTest)

#include "test_whole_program.moc"
