/*
 * Checks that text is counted and cut by user-perceived characters, whatever number of code points
 * or UTF-16 units they take. Sample characters are built from code points and listed in rows; a
 * test joins a row into one text and expects the count and the cuts to give the list back. Further
 * tests repeat the samples into long texts cut at larger limits, and run the same work on several
 * threads.
 */
#include "core/text.h"

#include "support/test_registry.h"

#include <QStringList>
#include <QTest>

#include <initializer_list>
#include <thread>
#include <vector>

using namespace somvale;

namespace {

// One user-perceived character written as its code points, so that every invisible part shows.
QString cluster(std::initializer_list<char32_t> codePoints) {
    // The size counts code points, not UTF-16 units; those above 0xFFFF become surrogate pairs in
    // the result.
    return QString::fromUcs4(codePoints.begin(), qsizetype(codePoints.size()));
}

// A flag is two regional indicators, here C and N, which make one character only as a pair.
const QString china = cluster({0x1F1E8, 0x1F1F3});
const QString japan = cluster({0x1F1EF, 0x1F1F5});
const QString maskFace = cluster({0x1F637});
// Pictographic like an emoji, yet below 0xFFFF and a single unit.
const QString copyright = cluster({0xA9});
const QString thumbsUpMedium = cluster({0x1F44D, 0x1F3FD});
const QString wavingDark = cluster({0x1F44B, 0x1F3FF});
// Six code points in eight units: the joiners (0x200D) bind woman, heart and man, and 0xFE0F asks
// for the emoji form of the heart.
const QString coupleWithHeart = cluster({0x1F469, 0x200D, 0x2764, 0xFE0F, 0x200D, 0x1F468});
const QString rainbowFlag = cluster({0x1F3F3, 0xFE0F, 0x200D, 0x1F308});
const QString keycapOne = cluster({0x31, 0xFE0F, 0x20E3});
const QString keycapHash = cluster({0x23, 0xFE0F, 0x20E3});
// A black flag followed by invisible tag letters, g b e n g, and the closing tag 0xE007F. Without
// the tags the flag alone still counts as a character.
const QString england = cluster({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F});
const QString scotland = cluster({0x1F3F4, 0xE0067, 0xE0062, 0xE0073, 0xE0063, 0xE0074, 0xE007F});

} // namespace

// Counts and cuts agree with the Unicode extended grapheme cluster rules: each row lists a text's
// user-perceived characters, and every cut of it must end on one of their boundaries.
class TestTextSegmentation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countsAndCutsFollowTheGraphemeRules_data() {
        QTest::addColumn<QStringList>("characters");
        QTest::newRow("flag after an emoji") << QStringList{maskFace, china};
        QTest::newRow("flag after a pictographic symbol") << QStringList{copyright, china};
        QTest::newRow("flag after a letter") << QStringList{u"a"_qs, china, u"b"_qs};
        // Four indicators in a row pair from the left, two and two; pairing the middle ones would
        // give three characters.
        QTest::newRow("two flags in a row") << QStringList{china, japan};
        QTest::newRow("an odd regional indicator stays alone")
            << QStringList{maskFace, china, cluster({0x1F1FA})};
        QTest::newRow("skin tones") << QStringList{thumbsUpMedium, wavingDark, u"x"_qs};
        QTest::newRow("skin tone then flag") << QStringList{thumbsUpMedium, china};
        QTest::newRow("zero width joiner sequences") << QStringList{coupleWithHeart, rainbowFlag, china};
        QTest::newRow("keycaps") << QStringList{keycapOne, keycapHash, china};
        QTest::newRow("tag sequences") << QStringList{england, scotland, china};
        QTest::newRow("flag after a tag sequence after an emoji") << QStringList{maskFace, england, china};
        // The three Hangul parts, leading consonant, vowel and trailing consonant, form one
        // syllable.
        QTest::newRow("combining marks and Hangul")
            << QStringList{cluster({0x65, 0x301}), cluster({0x1100, 0x1161, 0x11A8}), u"口"_qs, u"罩"_qs};
        QTest::newRow("line break pair") << QStringList{u"a"_qs, u"\r\n"_qs, u"b"_qs};
        QTest::newRow("empty") << QStringList{};
    }
    void countsAndCutsFollowTheGraphemeRules() {
        QFETCH(QStringList, characters);
        const QString text = characters.join(QString());
        QCOMPARE(Text::characterCount(text), characters.size());
        // Goes one past the end, where the limit exceeds the text and the whole text must come
        // back. An empty row still tries 0 and 1.
        for (qsizetype n = 0; n <= characters.size() + 1; ++n)
            QCOMPARE(Text::prefixCharacters(text, n), characters.mid(0, n).join(QString()));
        QCOMPARE(Text::prefixCharacters(text, -1), QString());
    }

    // The real limits cut long texts of such characters on a character boundary.
    void longTextsAreCutWhole_data() {
        QTest::addColumn<QString>("unit");
        QTest::newRow("flags after emoji") << QString(maskFace + china);
        QTest::newRow("tag sequence flags") << england;
        QTest::newRow("couples") << coupleWithHeart;
    }
    void longTextsAreCutWhole() {
        QFETCH(QString, unit);
        const qsizetype unitCharacters = Text::characterCount(unit);
        const QString text = unit.repeated(300);
        // 600 characters for the emoji with flag, 300 for the other units: more than the largest
        // limit below, so each cut really shortens the text.
        QCOMPARE(Text::characterCount(text), 300 * unitCharacters);
        for (const qsizetype limit : {7, 80, 160, 180, 240}) {
            const QString cut = Text::prefixCharacters(text, limit);
            // The count alone would miss a cut inside a character: a black flag stripped of its
            // tags still counts as one. The orphaned tags would then count as one more in the
            // rest, so the sum below would be 301 instead of 300.
            QCOMPARE(Text::characterCount(cut), limit);
            QVERIFY(text.startsWith(cut));
            // The cut ends on a boundary: what follows it starts a new character.
            QCOMPARE(Text::characterCount(cut) + Text::characterCount(text.mid(cut.size())),
                     Text::characterCount(text));
        }
    }

    // Works from several threads at once (each walks with its own iterator).
    void segmentsOnWorkerThreads() {
        const QString text = QString(maskFace + china + england).repeated(50);
        // Sized before the threads start and not resized after, so each thread can write its own
        // element without a lock.
        std::vector<qsizetype> counts(4, 0);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < counts.size(); ++i)
            threads.emplace_back([&, i] {
                for (int round = 0; round < 20; ++round)
                    counts[i] = Text::characterCount(Text::prefixCharacters(text, 100));
            });
        // Joining comes before the checks: it makes the written counts visible here, and a failing
        // QCOMPARE returns at once, which would destroy threads still joinable and end the
        // program.
        for (auto& t : threads)
            t.join();
        for (const qsizetype c : counts)
            QCOMPARE(c, 100);
    }
};

SOMVALE_TEST(TestTextSegmentation)
#include "test_text_segmentation.moc"
