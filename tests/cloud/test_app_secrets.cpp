#include "cloud/app_secrets.h"
#include "cloud/minimax_client.h"
#include "cloud/secrets_file_watch.h"
#include "cloud/secrets_info_dictionary.h"
#include "cloud/shown_address.h"
#include "platform/files/info_dictionary.h"
#include "support/test_registry.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>

using namespace somvale;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

MapInfoDictionary with(const QString& key, const std::optional<QString>& value) {
    MapInfoDictionary info;
    if (value)
        info.set(key, *value);
    return info;
}

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return QFile::setPermissions(path, permissions);
}

// The file's contents were last written a minute ago: it has settled.
bool writtenAMinuteAgo(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
}

// secrets.json as the README writes it, cut short: what a reader may meet while it is being written.
const QByteArray halfWritten = "{ \"MINIMAX_API_KEY\": \"sk-ne";
const QByteArray wholeWritten = "{ \"MINIMAX_API_KEY\": \"sk-new\" }\n";
const QRegularExpression ignoringLine(u"^Ignoring .*not a JSON object"_qs);

// A secrets.json of its own in a temporary folder, read with nothing in the environment or the build.
struct SecretsFolder {
    QTemporaryDir dir;
    QString path = dir.filePath(u"secrets.json"_qs);
    SecretsInfoDictionary info{std::make_shared<MapInfoDictionary>(), path,
                               std::make_shared<MapInfoDictionary>()};
};

} // namespace

class TestAppSecrets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void relayBase_data() {
        QTest::addColumn<std::optional<QString>>("configured");
        QTest::addColumn<bool>("builtIn");     // the build names a relay
        QTest::addColumn<QString>("expected"); // "builtin", "off", or the URL
        const auto rows = [](const char* name, const std::optional<QString>& configured, const QString& named,
                             const QString& unnamed) {
            QTest::newRow(QByteArray(QByteArray(name) + ", built-in relay").constData())
                << configured << true << named;
            QTest::newRow(QByteArray(QByteArray(name) + ", no built-in relay").constData())
                << configured << false << unnamed;
        };
        rows("missing", std::nullopt, u"builtin"_qs, u"off"_qs);
        rows("empty", u""_qs, u"builtin"_qs, u"off"_qs);
        rows("blanks", u" \t\n"_qs, u"builtin"_qs, u"off"_qs);
        rows("unfilled build setting", u"https://$(RELAY_HOST)/x"_qs, u"builtin"_qs, u"off"_qs);
        rows("off", u"off"_qs, u"off"_qs, u"off"_qs);
        rows("NONE with blanks", u"  NONE \n"_qs, u"off"_qs, u"off"_qs);
        rows("False mixed case", u"FaLsE"_qs, u"off"_qs, u"off"_qs);
        rows("misspelt switch word", u"of"_qs, u"builtin"_qs, u"off"_qs);
        rows("other word", u"no"_qs, u"builtin"_qs, u"off"_qs);
        rows("only slashes", u"///"_qs, u"builtin"_qs, u"off"_qs);
        rows("unparsable", u"https://exa mple.test"_qs, u"builtin"_qs, u"off"_qs);
        rows("trailing slashes go", u" https://relay.test// "_qs, u"https://relay.test"_qs,
             u"https://relay.test"_qs);
        rows("path kept", u"https://relay.test/a/b/"_qs, u"https://relay.test/a/b"_qs,
             u"https://relay.test/a/b"_qs);
        rows("plain http accepted", u"http://127.0.0.1:8080"_qs, u"http://127.0.0.1:8080"_qs,
             u"http://127.0.0.1:8080"_qs);
        rows("plain http to localhost", u"http://localhost:9"_qs, u"http://localhost:9"_qs,
             u"http://localhost:9"_qs);
        rows("plain http to another machine refused", u"http://relay.test"_qs, u"builtin"_qs, u"off"_qs);
    }

    // Plain http only to this machine; https anywhere.
    void plainHttpOnlyToLoopback_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("refused");
        QTest::newRow("127.0.0.1") << u"http://127.0.0.1:8080/v1"_qs << false;
        QTest::newRow("elsewhere in 127/8") << u"http://127.45.6.7/"_qs << false;
        QTest::newRow("::1") << u"http://[::1]:8080/"_qs << false;
        QTest::newRow("localhost") << u"http://localhost/"_qs << false;
        QTest::newRow("LOCALHOST") << u"HTTP://LOCALHOST:80/"_qs << false;
        QTest::newRow("https anywhere") << u"https://relay.test/"_qs << false;
        QTest::newRow("a name") << u"http://relay.test/"_qs << true;
        QTest::newRow("a name that starts like loopback") << u"http://127.0.0.1.example.test/"_qs << true;
        QTest::newRow("localhost as a subdomain") << u"http://localhost.example.test/"_qs << true;
        QTest::newRow("128.0.0.1") << u"http://128.0.0.1/"_qs << true;
        QTest::newRow("private network") << u"http://192.168.1.20:8080/"_qs << true;
        QTest::newRow("any address") << u"http://0.0.0.0/"_qs << true;
        QTest::newRow("IPv6 elsewhere") << u"http://[fe80::1]/"_qs << true;
    }
    void plainHttpOnlyToLoopback() {
        QFETCH(QString, address);
        QFETCH(bool, refused);
        QCOMPARE(AppSecrets::plainHttpOffLoopback(QUrl(address)), refused);
        // The language model's address: a refused one leaves the key unused, and says so once.
        MapInfoDictionary info = with(u"MINIMAX_ENDPOINT"_qs, address);
        info.set(u"MINIMAX_API_KEY"_qs, u"sk-12345678"_qs);
        info.set(u"TIRRA_RELAY_BASE"_qs, u"off"_qs);
        if (refused)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(u"^MINIMAX_ENDPOINT \".*\" is not used: plain http"_qs));
        QCOMPARE(AppSecrets::endpointRefused(info), refused);
        QCOMPARE(AppSecrets::directUsable(info), !refused);
        QCOMPARE(AppSecrets::cloudConfigured(info), !refused);
        QCOMPARE(AppSecrets::findings(info).refusedEndpoint.has_value(), refused);
        // The relay's address the same way.
        MapInfoDictionary relay = with(u"TIRRA_RELAY_BASE"_qs, address);
        if (refused)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(u"^TIRRA_RELAY_BASE \".*\" is not used: plain http"_qs));
        const AppSecrets::CloudFindings found = AppSecrets::findings(relay);
        QCOMPARE(found.unusableRelay.has_value(), refused);
        QCOMPARE(found.relayPlainHttp, refused);
    }
    // An address is shown and recorded without the name and password before its host, whether or not
    // the rest of it is usable; the rest stays as given.
    void addressesAreShownWithoutTheirPassword_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::newRow("name and password") << u"http://sleeper:hunter2@10.0.0.5/v1/chat"_qs
                                           << u"http://10.0.0.5/v1/chat"_qs;
        QTest::newRow("name alone") << u"http://sleeper@relay.example.test"_qs << u"http://relay.example.test"_qs;
        QTest::newRow("an @ inside the password")
            << u"http://sleeper:p@ss@10.0.0.5:8080/v1?x=1"_qs << u"http://10.0.0.5:8080/v1?x=1"_qs;
        QTest::newRow("not a usable address") << u"http://sleeper:hunter2@bad host/v1"_qs
                                              << u"http://bad host/v1"_qs;
        QTest::newRow("no user information") << u"http://10.0.0.5/v1/a@b"_qs << u"http://10.0.0.5/v1/a@b"_qs;
        QTest::newRow("no address at all") << u"not an address @ all"_qs << u"not an address @ all"_qs;
    }
    void addressesAreShownWithoutTheirPassword() {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QCOMPARE(shownAddress(given), shown);
    }

    // What a refused address is said and recorded with carries no password.
    void refusedAddressesAreNamedWithoutTheirPassword_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("relay") << u"TIRRA_RELAY_BASE"_qs;
        QTest::newRow("language model") << u"MINIMAX_ENDPOINT"_qs;
    }
    void refusedAddressesAreNamedWithoutTheirPassword() {
        QFETCH(QString, key);
        const QString given = u"http://sleeper:hunter2@10.9.8.7/v1/"_qs + key;
        MapInfoDictionary info = with(key, given);
        info.set(u"MINIMAX_API_KEY"_qs, u"sk-12345678"_qs);
        if (key == u"MINIMAX_ENDPOINT")
            info.set(u"TIRRA_RELAY_BASE"_qs, u"off"_qs);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^"_qs + key + u" \"http://10\\.9\\.8\\.7/v1/"_qs));
        const AppSecrets::CloudFindings found = AppSecrets::findings(info);
        const std::optional<QString> named = key == u"MINIMAX_ENDPOINT" ? found.refusedEndpoint : found.unusableRelay;
        QCOMPARE(named, std::optional<QString>(u"http://10.9.8.7/v1/"_qs + key));
    }

    void relayBase() {
        QFETCH(std::optional<QString>, configured);
        QFETCH(bool, builtIn);
        QFETCH(QString, expected);
        const QUrl builtInBase(u"https://relay.builtin.test"_qs);
        const std::optional<QUrl> named = builtIn ? std::optional<QUrl>(builtInBase) : std::nullopt;
        MapInfoDictionary info = with(u"TIRRA_RELAY_BASE"_qs, configured);
        const std::optional<QUrl> base = AppSecrets::relayBaseURL(info, named);
        if (expected == u"off") {
            QCOMPARE(base, std::nullopt);
            return;
        }
        QVERIFY(base);
        QCOMPARE(*base, expected == u"builtin" ? builtInBase : QUrl(expected));
    }

    // The flags follow the relay base the build's own configuration gives.
    void flagsFollowTheRelayBase_data() {
        QTest::addColumn<std::optional<QString>>("relay");
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("usesRelay");
        QTest::addColumn<bool>("configured");
        QTest::newRow("relay named, no key")
            << std::optional<QString>(u"https://relay.test"_qs) << false << true << true;
        QTest::newRow("relay off, no key") << std::optional<QString>(u"off"_qs) << false << false << false;
        QTest::newRow("relay off, key") << std::optional<QString>(u"off"_qs) << true << false << true;
        const bool builtIn = AppSecrets::builtInRelayBase().has_value();
        QTest::newRow("nothing named, no key") << std::optional<QString>() << false << builtIn << builtIn;
        // A model key alone is enough.
        QTest::newRow("nothing named, key") << std::optional<QString>() << true << builtIn << true;
    }
    void flagsFollowTheRelayBase() {
        QFETCH(std::optional<QString>, relay);
        QFETCH(bool, key);
        QFETCH(bool, usesRelay);
        QFETCH(bool, configured);
        MapInfoDictionary info = with(u"TIRRA_RELAY_BASE"_qs, relay);
        if (key)
            info.set(u"MINIMAX_API_KEY"_qs, u"sk-12345678"_qs);
        QCOMPARE(AppSecrets::usesRelay(info), usesRelay);
        QCOMPARE(AppSecrets::cloudConfigured(info), configured);
        QCOMPARE(AppSecrets::hasMinimaxKey(info), key);
    }

    void builtInAddresses() {
        if (const std::optional<QUrl> relay = AppSecrets::builtInRelayBase()) {
            QCOMPARE(relay->scheme(), u"https"_qs);
            QVERIFY(!relay->host().isEmpty());
            QVERIFY(relay->path().isEmpty());
        }
        QCOMPARE(MiniMaxClient::defaultEndpoint(), QUrl(u"https://api.minimaxi.com/v1/chat/completions"_qs));
    }

    void apiKey_data() {
        QTest::addColumn<std::optional<QString>>("configured");
        QTest::addColumn<QString>("key");
        QTest::newRow("missing") << std::optional<QString>() << QString();
        QTest::newRow("trimmed") << std::optional<QString>(u" \tsk-abc\n"_qs) << u"sk-abc"_qs;
        QTest::newRow("unfilled") << std::optional<QString>(u"$(MINIMAX_API_KEY)"_qs) << QString();
        QTest::newRow("blank") << std::optional<QString>(u"  "_qs) << QString();
    }
    void apiKey() {
        QFETCH(std::optional<QString>, configured);
        QFETCH(QString, key);
        const MapInfoDictionary info = with(u"MINIMAX_API_KEY"_qs, configured);
        QCOMPARE(AppSecrets::minimaxAPIKey(info), key);
        QCOMPARE(AppSecrets::hasMinimaxKey(info), !key.isEmpty());
    }

    void endpoint_data() {
        QTest::addColumn<std::optional<QString>>("configured");
        QTest::addColumn<QUrl>("endpoint");
        const QUrl fallback = MiniMaxClient::defaultEndpoint();
        QTest::newRow("missing") << std::optional<QString>() << fallback;
        QTest::newRow("unfilled") << std::optional<QString>(u"https://$(HOST)/v1"_qs) << fallback;
        QTest::newRow("unparsable") << std::optional<QString>(u"http://a b/"_qs) << fallback;
        QTest::newRow("used unchanged, slash kept")
            << std::optional<QString>(u" https://llm.test/v1/chat/ "_qs)
            << QUrl(u"https://llm.test/v1/chat/"_qs);
        QTest::newRow("no host is still used")
            << std::optional<QString>(u"chat/completions"_qs) << QUrl(u"chat/completions"_qs);
    }
    void endpoint() {
        QFETCH(std::optional<QString>, configured);
        QFETCH(QUrl, endpoint);
        QCOMPARE(AppSecrets::minimaxEndpoint(with(u"MINIMAX_ENDPOINT"_qs, configured)), endpoint);
    }

    void notificationPurpose() {
        QCOMPARE(AppSecrets::notificationPurpose(MapInfoDictionary()), std::optional<QString>());
        QCOMPARE(AppSecrets::notificationPurpose(with(u"GuardNotificationPurpose"_qs, u""_qs)),
                 std::optional<QString>(QString()));
        QCOMPARE(AppSecrets::notificationPurpose(with(u"GuardNotificationPurpose"_qs, u" $(X) "_qs)),
                 std::optional<QString>(u" $(X) "_qs));
    }

    // Environment over secrets.json over the build, for the four cloud keys; a blank value hides
    // nothing. Other keys never come from the file.
    void layers_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("environment");
        QTest::addColumn<std::optional<QString>>("file");
        QTest::addColumn<std::optional<QString>>("built");
        QTest::addColumn<std::optional<QString>>("expected");
        using V = std::optional<QString>;
        const V none;
        for (const QString& key : {u"TIRRA_RELAY_BASE"_qs, u"MINIMAX_ENDPOINT"_qs, u"MINIMAX_API_KEY"_qs,
                                   u"GuardNotificationPurpose"_qs}) {
            const QByteArray k = key.toUtf8();
            QTest::newRow(QByteArray(k + " nowhere").constData()) << key << none << none << none << none;
            QTest::newRow(QByteArray(k + " built only").constData())
                << key << none << none << V(u"b"_qs) << V(u"b"_qs);
            QTest::newRow(QByteArray(k + " file over built").constData())
                << key << none << V(u"f"_qs) << V(u"b"_qs) << V(u"f"_qs);
            QTest::newRow(QByteArray(k + " environment over both").constData())
                << key << V(u"e"_qs) << V(u"f"_qs) << V(u"b"_qs) << V(u"e"_qs);
            QTest::newRow(QByteArray(k + " blank environment").constData())
                << key << V(u" "_qs) << V(u"f"_qs) << V(u"b"_qs) << V(u"f"_qs);
            QTest::newRow(QByteArray(k + " blank file").constData())
                << key << none << V(u""_qs) << V(u"b"_qs) << V(u"b"_qs);
        }
        QTest::newRow("other key: environment over built")
            << u"CFBundleVersion"_qs << V(u"7"_qs) << V(u"f"_qs) << V(u"3"_qs) << V(u"7"_qs);
        QTest::newRow("other key: never from the file")
            << u"CFBundleVersion"_qs << none << V(u"f"_qs) << V(u"3"_qs) << V(u"3"_qs);
    }
    void layers() {
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, environment);
        QFETCH(std::optional<QString>, file);
        QFETCH(std::optional<QString>, built);
        QFETCH(std::optional<QString>, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"secrets.json"_qs);
        if (file)
            QVERIFY(writeFile(path, QJsonDocument(QJsonObject{{key, *file}}).toJson(), ownerOnly));
        const SecretsInfoDictionary info(std::make_shared<MapInfoDictionary>(with(key, environment)), path,
                                         std::make_shared<MapInfoDictionary>(with(key, built)));
        QCOMPARE(info.value(key), expected);
    }

    // A model key in the file is all it takes to ask the service directly.
    void keyInTheFileAloneConfiguresTheCloud() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"secrets.json"_qs);
        QVERIFY(writeFile(path, "{\"MINIMAX_API_KEY\":\" sk-from-file \"}", ownerOnly));
        const SecretsInfoDictionary info(std::make_shared<MapInfoDictionary>(), path,
                                         std::make_shared<MapInfoDictionary>());
        QCOMPARE(AppSecrets::minimaxAPIKey(info), u"sk-from-file"_qs);
        QVERIFY(AppSecrets::cloudConfigured(info));
        QCOMPARE(AppSecrets::minimaxEndpoint(info), MiniMaxClient::defaultEndpoint());
    }

    // A file that cannot be used gives nothing, and the output says once which file and why; a named
    // pipe or an endless file is never waited on or read whole.
    void unusableFileIsRefusedOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::addColumn<int>("reason"); // IgnoredFileReason, for the screens
        QTest::newRow("readable by others")
            << u"shared"_qs << u"other users can read it"_qs << int(IgnoredFileReason::othersCanRead);
        QTest::newRow("not JSON") << u"text"_qs << u"not a JSON object"_qs << int(IgnoredFileReason::notJsonObject);
        QTest::newRow("named pipe") << u"fifo"_qs << u"not a regular file"_qs << int(IgnoredFileReason::notRegular);
        QTest::newRow("folder") << u"folder"_qs << u"not a regular file"_qs << int(IgnoredFileReason::notRegular);
        QTest::newRow("link to /dev/zero")
            << u"zero"_qs << u"not a regular file"_qs << int(IgnoredFileReason::notRegular);
        QTest::newRow("too large") << u"large"_qs << u"more than the 65536"_qs << int(IgnoredFileReason::tooLarge);
    }
    void unusableFileIsRefusedOnce() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QFETCH(int, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"secrets.json"_qs);
        const QByteArray key = "{\"MINIMAX_API_KEY\":\"sk-from-file\"}";
        if (kind == u"shared")
            QVERIFY(writeFile(path, key, ownerOnly | QFileDevice::ReadOther));
        else if (kind == u"text")
            QVERIFY(writeFile(path, "MINIMAX_API_KEY=sk", ownerOnly) && writtenAMinuteAgo(path));
        else if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == u"folder")
            QVERIFY(QDir(dir.path()).mkdir(u"secrets.json"_qs));
        else if (kind == u"zero")
            QVERIFY(QFile::link(u"/dev/zero"_qs, path));
        else if (kind == u"large") {
            QVERIFY(writeFile(path, key, ownerOnly));
            QVERIFY(QFile::resize(path, qint64(4) << 30)); // sparse
        }
        const SecretsInfoDictionary info(std::make_shared<MapInfoDictionary>(), path,
                                         std::make_shared<MapInfoDictionary>());
        const QRegularExpression warning(u"^Ignoring "_qs + QRegularExpression::escape(path) + u": .*"_qs +
                                         QRegularExpression::escape(why));
        QTest::ignoreMessage(QtWarningMsg, warning);
        QCOMPARE(info.value(u"MINIMAX_API_KEY"_qs), std::nullopt);
        // Said once: a second warning would fail the test as an unexpected message.
        QCOMPARE(info.value(u"MINIMAX_API_KEY"_qs), std::nullopt);
        QCOMPARE(info.value(u"TIRRA_RELAY_BASE"_qs), std::nullopt);
        QCOMPARE(info.ignoredFile(), std::optional<IgnoredFile>(IgnoredFile{path, IgnoredFileReason(reason)}));
    }

    // A file that is no JSON object right after it was written is still being written: nothing is said
    // of it and what was read before stands, until it is whole, or has been left as it is for the
    // settle time (then it is ignored, and said so).
    void halfWrittenFileIsNotFinal_data() {
        QTest::addColumn<QByteArray>("before"); // a settled file before the rewrite; null for none
        QTest::addColumn<QByteArray>("half");
        QTest::addColumn<std::optional<QString>>("meanwhile");
        QTest::addColumn<bool>("completed"); // written whole; otherwise left as it is
        QTest::addColumn<std::optional<QString>>("after");
        const std::optional<QString> none;
        const QByteArray old = "{\"MINIMAX_API_KEY\":\"sk-old\"}";
        QTest::newRow("new file, empty first")
            << QByteArray() << QByteArray("") << none << true << std::optional<QString>(u"sk-new"_qs);
        QTest::newRow("new file, cut short")
            << QByteArray() << halfWritten << none << true << std::optional<QString>(u"sk-new"_qs);
        QTest::newRow("rewritten: the old key stays until the new one is whole")
            << old << halfWritten << std::optional<QString>(u"sk-old"_qs) << true
            << std::optional<QString>(u"sk-new"_qs);
        QTest::newRow("left cut short") << QByteArray() << halfWritten << none << false << none;
        QTest::newRow("rewritten and left cut short")
            << old << halfWritten << std::optional<QString>(u"sk-old"_qs) << false << none;
    }
    void halfWrittenFileIsNotFinal() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, half);
        QFETCH(std::optional<QString>, meanwhile);
        QFETCH(bool, completed);
        QFETCH(std::optional<QString>, after);
        SecretsFolder folder;
        QVERIFY(folder.dir.isValid());
        const QString key = u"MINIMAX_API_KEY"_qs;
        if (!before.isNull()) {
            QVERIFY(writeFile(folder.path, before, ownerOnly) && writtenAMinuteAgo(folder.path));
            QCOMPARE(folder.info.value(key), std::optional<QString>(u"sk-old"_qs));
        }
        QTest::failOnWarning(ignoringLine);
        QVERIFY(writeFile(folder.path, half, ownerOnly));
        QCOMPARE(folder.info.value(key), meanwhile);
        QCOMPARE(folder.info.value(key), meanwhile);
        QCOMPARE(folder.info.ignoredFile(), std::nullopt);
        if (completed) {
            QVERIFY(writeFile(folder.path, wholeWritten, ownerOnly));
        } else {
            QVERIFY(writtenAMinuteAgo(folder.path)); // as the settle time passing
            QTest::ignoreMessage(QtWarningMsg, ignoringLine);
        }
        QCOMPARE(folder.info.value(key), after);
        QCOMPARE(folder.info.ignoredFile(), completed ? std::nullopt
                                                      : std::optional<IgnoredFile>(IgnoredFile{
                                                            folder.path, IgnoredFileReason::notJsonObject}));
    }

    // The file is read again when it changes, its mode included, and not otherwise.
    void changesToTheFileAreSeen() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"secrets.json"_qs);
        const SecretsInfoDictionary info(std::make_shared<MapInfoDictionary>(), path,
                                         std::make_shared<MapInfoDictionary>());
        QCOMPARE(info.value(u"MINIMAX_API_KEY"_qs), std::nullopt); // no file yet
        QVERIFY(writeFile(path, "{\"MINIMAX_API_KEY\":\"sk-one\"}", ownerOnly));
        QCOMPARE(info.value(u"MINIMAX_API_KEY"_qs), std::optional<QString>(u"sk-one"_qs));
        // Same size, rewritten at once: a kernel that stamps times by its tick (4 ms on Debian) may give
        // the rewrite the time of the first write, so the change of time is made explicit.
        const QDateTime firstWritten = QFileInfo(path).lastModified();
        QVERIFY(writeFile(path, "{\"MINIMAX_API_KEY\":\"sk-two\"}", ownerOnly));
        {
            QFile rewritten(path);
            QVERIFY(rewritten.open(QIODevice::ReadWrite));
            QVERIFY(rewritten.setFileTime(firstWritten.addSecs(-60), QFileDevice::FileModificationTime));
        }
        QCOMPARE(info.value(u"MINIMAX_API_KEY"_qs), std::optional<QString>(u"sk-two"_qs));
        QVERIFY(QFile::setPermissions(path, ownerOnly | QFileDevice::ReadGroup));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"other users can read it"_qs));
        QCOMPARE(info.value(u"MINIMAX_API_KEY"_qs), std::nullopt);
        QCOMPARE(info.ignoredFile(),
                 std::optional<IgnoredFile>(IgnoredFile{path, IgnoredFileReason::othersCanRead}));
        QVERIFY(QFile::setPermissions(path, ownerOnly));
        QCOMPARE(info.value(u"MINIMAX_API_KEY"_qs), std::optional<QString>(u"sk-two"_qs));
        QCOMPARE(info.ignoredFile(), std::nullopt);
        QVERIFY(QFile::remove(path));
        QCOMPARE(info.value(u"MINIMAX_API_KEY"_qs), std::nullopt);
    }

    // secrets.json written while the program runs: the watch tells once the file has been quiet, so a
    // reader looking then finds it whole and uses it, with nothing said of the half; a file left half
    // written is then taken as it is, and said to be ignored.
    void watchTellsOnceTheFileSettled_data() {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<std::optional<QString>>("used");
        QTest::newRow("written whole in a second step") << true << std::optional<QString>(u"sk-new"_qs);
        QTest::newRow("left half written") << false << std::optional<QString>();
    }
    void watchTellsOnceTheFileSettled() {
        QFETCH(bool, completed);
        QFETCH(std::optional<QString>, used);
        SecretsFolder folder;
        QVERIFY(folder.dir.isValid());
        SecretsFileWatch watch(folder.path);
        // What the reader finds each time it is told, as the controller looks.
        QList<std::optional<QString>> found;
        QList<std::optional<IgnoredFile>> ignored;
        connect(&watch, &SecretsFileWatch::changed, this, [&] {
            found.append(folder.info.value(u"MINIMAX_API_KEY"_qs));
            ignored.append(folder.info.ignoredFile());
        });
        QTest::failOnWarning(ignoringLine);
        if (!completed)
            QTest::ignoreMessage(QtWarningMsg, ignoringLine);
        QVERIFY(writeFile(folder.path, halfWritten, ownerOnly));
        if (completed) {
            // The program goes on meanwhile and sees the first change.
            QTest::qWait(100);
            QVERIFY(writeFile(folder.path, wholeWritten, ownerOnly));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!found.isEmpty(), 10000);
        QCOMPARE(found.last(), used);
        QCOMPARE(ignored.last(), completed ? std::nullopt
                                           : std::optional<IgnoredFile>(
                                                 IgnoredFile{folder.path, IgnoredFileReason::notJsonObject}));
    }

    // The watch tells of a file made, changed in place, given another mode, replaced and removed.
    void watchSeesEveryChange() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"secrets.json"_qs);
        SecretsFileWatch watch(path);
        QSignalSpy changed(&watch, &SecretsFileWatch::changed);
        const auto seen = [&changed] {
            const bool told = !changed.isEmpty() || changed.wait(5000);
            changed.clear();
            return told;
        };
        QVERIFY(writeFile(path, "{}", ownerOnly));
        QVERIFY(seen());
        QVERIFY(writeFile(path, "{\"MINIMAX_API_KEY\":\"sk\"}", ownerOnly));
        QVERIFY(seen());
        QVERIFY(QFile::setPermissions(path, ownerOnly | QFileDevice::ReadOther));
        QVERIFY(seen());
        const QString replacement = dir.filePath(u"next.json"_qs);
        QVERIFY(writeFile(replacement, "{}", ownerOnly));
        QVERIFY(seen());
        QCOMPARE(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()), 0);
        QVERIFY(seen());
        QVERIFY(writeFile(path, "{\"MINIMAX_API_KEY\":\"sk-after\"}", ownerOnly)); // the replacement is watched
        QVERIFY(seen());
        QVERIFY(QFile::remove(path));
        QVERIFY(seen());
    }
};

SOMVALE_TEST(TestAppSecrets)
#include "test_app_secrets.moc"
