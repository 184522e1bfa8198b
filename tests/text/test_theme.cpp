/*
 * Fixes the palette's colours by their hex values and checks that lookup by resource name gives
 * the same colours.
 */
#include "text/color_assets.h"
#include "text/guard_theme.h"

#include <QTest>

#include "support/test_registry.h"

using namespace somvale;
using namespace Qt::StringLiterals;

class TestTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colours_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("hex");
        QTest::newRow("bg") << GuardTheme::bg << u"#12161c"_s;
        QTest::newRow("surface") << GuardTheme::surface << u"#1c232d"_s;
        QTest::newRow("text") << GuardTheme::text << u"#f2f4f7"_s;
        QTest::newRow("muted") << GuardTheme::muted << u"#a8b0bd"_s;
        QTest::newRow("accent") << GuardTheme::accent << u"#9cc4ff"_s;
        QTest::newRow("onAccent") << GuardTheme::onAccent << u"#0b1220"_s;
        QTest::newRow("amber") << GuardTheme::amber << u"#ffc56e"_s;
        QTest::newRow("line") << GuardTheme::line << u"#33404e"_s;
        QTest::newRow("warningBg") << GuardTheme::warningBg << u"#2a2112"_s;
        // Has the same value as bg but a row of its own, so a change to either constant shows up
        // by name.
        QTest::newRow("ink") << GuardTheme::ink << u"#12161c"_s;
    }
    void colours()
    {
        QFETCH(QColor, colour);
        QFETCH(QString, hex);
        // name() gives #rrggbb and leaves the alpha out, which is why opacity has a check of its
        // own below.
        QCOMPARE(colour.name(), hex);
        QCOMPARE(colour.alpha(), 255);
        QCOMPARE(colour, colour.toRgb()); // an RGB colour, not another colour model
    }

    void namedColourResources()
    {
        // named() returns an optional, so the expected colour is wrapped in one for the
        // comparison.
        QCOMPARE(ColorAssets::named(u"AccentColor"), std::optional<QColor>(GuardTheme::accent));
        QCOMPARE(ColorAssets::named(u"LaunchBackground"), std::optional<QColor>(GuardTheme::bg));
        QCOMPARE(ColorAssets::accent(), GuardTheme::accent);
        QCOMPARE(ColorAssets::launchBackground(), GuardTheme::bg);
        // Case counts in a name, and one that is not found gives no value instead of a fallback
        // colour.
        QVERIFY(!ColorAssets::named(u"accentcolor"));
        QVERIFY(!ColorAssets::named(u""));
    }
};

SOMVALE_TEST(TestTheme)
#include "test_theme.moc"
