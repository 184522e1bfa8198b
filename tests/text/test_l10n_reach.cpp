#include "cloud/app_secrets.h"
#include "text/l10n.h"

#include <QTest>

#include "support/test_registry.h"

#include <algorithm>

using namespace somvale;
using namespace Qt::StringLiterals;

namespace {

bool hasHan(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

} // namespace

// The reasons a part of the cloud is not used, and the warning of a night that can notice nothing.
class TestL10nReach : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every reason a secrets file is ignored has its own words in each language, after the file's path.
    void secretsReasons_data()
    {
        QTest::addColumn<int>("reason");
        QTest::newRow("others can read it") << int(IgnoredFileReason::othersCanRead);
        QTest::newRow("not a regular file") << int(IgnoredFileReason::notRegular);
        QTest::newRow("too large") << int(IgnoredFileReason::tooLarge);
        QTest::newRow("not JSON") << int(IgnoredFileReason::notJsonObject);
        QTest::newRow("unreadable") << int(IgnoredFileReason::unreadable);
    }
    void secretsReasons()
    {
        QFETCH(int, reason);
        const IgnoredFile file{u"/home/a/.config/Somvale/secrets.json"_s, IgnoredFileReason(reason)};
        const QString english = L10n(AppLanguage::en).reasonSecretsIgnored(file);
        const QString chinese = L10n(AppLanguage::zh).reasonSecretsIgnored(file);
        QVERIFY(english.startsWith(file.path + u" is ignored: "_s));
        QVERIFY(chinese.startsWith(file.path + u" 没有用上："_s));
        QVERIFY2(!hasHan(english), qPrintable(english));
        QVERIFY(hasHan(chinese.mid(file.path.size())));
        QVERIFY(english.size() > file.path.size() + 16);
    }

    // The reasons joined in a fixed order, addresses quoted as given; none when nothing is wrong.
    void cloudProblemJoinsTheReasons()
    {
        const L10n en(AppLanguage::en);
        AppSecrets::CloudFindings findings;
        QCOMPARE(en.cloudProblem(findings), std::nullopt);
        findings.noKey = true;
        findings.unusableRelay = u"http://relay.test"_s;
        findings.relayPlainHttp = true;
        QCOMPARE(en.cloudProblem(findings),
                 std::optional<QString>(u"the relay address \"http://relay.test\" is not used: plain http only to "
                                        u"this machine; no language-model key"_s));
        findings.relayPlainHttp = false;
        findings.unusableRelay = u"relay test"_s;
        QCOMPARE(L10n(AppLanguage::zh).cloudProblem(findings),
                 std::optional<QString>(u"中转地址“relay test”用不了：不是可用的地址；没有大模型 Key"_s));
        QCOMPARE(en.nothingDetects(u"no language-model key"_s),
                 u"Nothing can notice a mask-off tonight: no still can be judged (no language-model key) and no "
                 u"microphone listens for snoring. The guard still runs and logs."_s);
    }
};

SOMVALE_TEST(TestL10nReach)
#include "test_l10n_reach.moc"
