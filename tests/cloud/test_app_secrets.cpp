#include "cloud/app_secrets.h"
#include "cloud/minimax_client.h"
#include "cloud/secrets_info_dictionary.h"
#include "platform/info_dictionary.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace somvale;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

MapInfoDictionary with(const QString& key, const std::optional<QString>& value) {
    MapInfoDictionary info;
    if (value)
        info.set(key, *value);
    return info;
}

bool writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return QFile::setPermissions(path, permissions);
}

} // namespace

class TestAppSecrets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void relayBase_data() {
        QTest::addColumn<std::optional<QString>>("configured");
        QTest::addColumn<QString>("expected"); // "builtin", "off", or the URL
        QTest::newRow("missing") << std::optional<QString>() << u"builtin"_qs;
        QTest::newRow("empty") << std::optional<QString>(u""_qs) << u"builtin"_qs;
        QTest::newRow("blanks") << std::optional<QString>(u" \t\n"_qs) << u"builtin"_qs;
        QTest::newRow("unfilled build setting")
            << std::optional<QString>(u"https://$(RELAY_HOST)/x"_qs) << u"builtin"_qs;
        QTest::newRow("off") << std::optional<QString>(u"off"_qs) << u"off"_qs;
        QTest::newRow("NONE with blanks") << std::optional<QString>(u"  NONE \n"_qs) << u"off"_qs;
        QTest::newRow("False mixed case") << std::optional<QString>(u"FaLsE"_qs) << u"off"_qs;
        QTest::newRow("misspelt switch word") << std::optional<QString>(u"of"_qs) << u"builtin"_qs;
        QTest::newRow("other word") << std::optional<QString>(u"no"_qs) << u"builtin"_qs;
        QTest::newRow("only slashes") << std::optional<QString>(u"///"_qs) << u"builtin"_qs;
        QTest::newRow("unparsable") << std::optional<QString>(u"https://exa mple.test"_qs) << u"builtin"_qs;
        QTest::newRow("trailing slashes go")
            << std::optional<QString>(u" https://relay.test// "_qs) << u"https://relay.test"_qs;
        QTest::newRow("path kept") << std::optional<QString>(u"https://relay.test/a/b/"_qs)
                                   << u"https://relay.test/a/b"_qs;
        QTest::newRow("plain http accepted")
            << std::optional<QString>(u"http://127.0.0.1:8080"_qs) << u"http://127.0.0.1:8080"_qs;
    }
    void relayBase() {
        QFETCH(std::optional<QString>, configured);
        QFETCH(QString, expected);
        MapInfoDictionary info = with(u"TIRRA_RELAY_BASE"_qs, configured);
        const std::optional<QUrl> base = AppSecrets::relayBaseURL(info);
        if (expected == u"off") {
            QCOMPARE(base, std::nullopt);
            QVERIFY(!AppSecrets::usesRelay(info));
            QVERIFY(!AppSecrets::cloudConfigured(info)); // no key either
            info.set(u"MINIMAX_API_KEY"_qs, u"sk-12345678"_qs);
            QVERIFY(AppSecrets::cloudConfigured(info));
            return;
        }
        QVERIFY(base);
        QCOMPARE(*base, expected == u"builtin" ? AppSecrets::builtInRelayBase() : QUrl(expected));
        QVERIFY(AppSecrets::usesRelay(info));
        QVERIFY(AppSecrets::cloudConfigured(info));
    }

    void builtInAddresses() {
        const QUrl relay = AppSecrets::builtInRelayBase();
        QCOMPARE(relay.scheme(), u"https"_qs);
        QVERIFY(!relay.host().isEmpty());
        QVERIFY(relay.path().isEmpty());
        const QUrl endpoint = MiniMaxClient::defaultEndpoint();
        QCOMPARE(endpoint.scheme(), u"https"_qs);
        QVERIFY(!endpoint.host().isEmpty());
        QCOMPARE(endpoint.path(), u"/v1/chat/completions"_qs);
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
        QCOMPARE(AppSecrets::notificationPurpose(MapInfoDictionary()),
                 u"面罩可能脱落时提醒你。请保持手机亮屏并停在这个应用里；锁屏后不会在后台监测。"_qs);
        QCOMPARE(AppSecrets::notificationPurpose(with(u"GuardNotificationPurpose"_qs, u""_qs)), QString());
        QCOMPARE(AppSecrets::notificationPurpose(with(u"GuardNotificationPurpose"_qs, u" $(X) "_qs)),
                 u" $(X) "_qs);
    }

    void keyComesFromTheEnvironmentOrAnOwnerOnlyFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"secrets.json"_qs);
        auto base = std::make_shared<MapInfoDictionary>();
        const SecretsInfoDictionary info(base, path);

        QCOMPARE(info.value(u"MINIMAX_API_KEY"_qs), std::nullopt); // no file
        QVERIFY(writeFile(path, "{\"MINIMAX_API_KEY\":\" sk-from-file \"}",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(AppSecrets::minimaxAPIKey(info), u"sk-from-file"_qs);

        // What the environment gives wins over the file.
        base->set(u"MINIMAX_API_KEY"_qs, u"sk-from-env"_qs);
        QCOMPARE(AppSecrets::minimaxAPIKey(info), u"sk-from-env"_qs);
        base->set(u"MINIMAX_API_KEY"_qs, u" "_qs); // blank in the environment: the file still serves
        QCOMPARE(AppSecrets::minimaxAPIKey(info), u"sk-from-file"_qs);
        base->remove(u"MINIMAX_API_KEY"_qs);

        // A file others can read is refused, with a reason that names the file and not the key.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther));
        const SecretsFileReading refused = SecretsInfoDictionary::readSecretsFile(path);
        QCOMPARE(refused.apiKey, std::nullopt);
        QVERIFY(refused.problem.contains(path));
        QVERIFY(!refused.problem.contains(u"sk-from-file"_qs));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(refused.problem));
        QCOMPARE(AppSecrets::minimaxAPIKey(info), QString());
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QCOMPARE(SecretsInfoDictionary::readSecretsFile(path).apiKey, std::nullopt);

        // Not JSON, or a key that is not text.
        QVERIFY(writeFile(path, "MINIMAX_API_KEY=sk", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(!SecretsInfoDictionary::readSecretsFile(path).problem.isEmpty());
        QVERIFY(
            writeFile(path, "{\"MINIMAX_API_KEY\":42}", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(SecretsInfoDictionary::readSecretsFile(path).apiKey, std::nullopt);

        // Other keys never come from the file.
        QVERIFY(writeFile(path, "{\"TIRRA_RELAY_BASE\":\"off\"}",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(info.value(u"TIRRA_RELAY_BASE"_qs), std::nullopt);
    }
};

SOMVALE_TEST(TestAppSecrets)
#include "test_app_secrets.moc"
