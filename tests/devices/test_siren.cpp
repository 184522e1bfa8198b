/*
 * Pins the siren's samples and their WAV encoding to exact numbers. The header test cuts byte
 * ranges out of the finished file at fixed offsets, and the sample tests compare single values in
 * both the file and the plain sample list. The last test encodes small hand-made sample lists, so
 * the sizes and the rate in the header are also checked for input other than the siren.
 */
#include "devices/siren.h"

#include "support/test_registry.h"

#include <QTest>

#include <algorithm>

using namespace somvale;

namespace {

// Samples are 16-bit, low byte first, after a 44-byte header, so index 1 sits at bytes 46 and 47.
// Going through unsigned char keeps a low byte of b9 from sign-extending over the high byte: b9 0e
// becomes 0x0eb9, which is 3769.
std::int16_t sampleAt(const QByteArray& wav, int index) {
    const auto low = static_cast<unsigned char>(wav.at(44 + 2 * index));
    const auto high = static_cast<unsigned char>(wav.at(44 + 2 * index + 1));
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

} // namespace

// The alarm sound, compared byte for byte.
class TestSiren : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void header_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("RIFF") << 0 << QByteArray("RIFF");
        QTest::newRow("RIFF size 36 + 88200") << 4 << QByteArray::fromHex("ac580100");
        QTest::newRow("WAVE") << 8 << QByteArray("WAVE");
        QTest::newRow("fmt") << 12 << QByteArray("fmt ");
        QTest::newRow("format chunk size") << 16 << QByteArray::fromHex("10000000");
        QTest::newRow("integer PCM, mono") << 20 << QByteArray::fromHex("01000100");
        QTest::newRow("44100 Hz") << 24 << QByteArray::fromHex("44ac0000");
        // 44100 frames of 2 bytes make 88200, or 0x15888. The data size below is the same number
        // because the sound lasts exactly one second.
        QTest::newRow("bytes per second") << 28 << QByteArray::fromHex("88580100");
        QTest::newRow("bytes per frame, bits") << 32 << QByteArray::fromHex("02001000");
        QTest::newRow("data") << 36 << QByteArray("data");
        QTest::newRow("data size") << 40 << QByteArray::fromHex("88580100");
        QTest::newRow("sample 0 low byte first") << 44 << QByteArray::fromHex("b90e");
    }
    void header() {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        const QByteArray wav = Siren::sirenWAV();
        QCOMPARE(wav.size(), 44 + 2 * 44100);
        // Compared as hex so that a mismatch prints readable bytes.
        QCOMPARE(wav.mid(offset, bytes.size()).toHex(), bytes.toHex());
    }

    void samples_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("value");
        // The phase advances before the first sample is taken, so sample 0 is not zero: sin(2π ×
        // 880 / 44100) × 0.92 × 32767 is about 3769.7, truncated to 3769.
        QTest::newRow("first, already one step in") << 0 << 3769;
        QTest::newRow("second") << 1 << 7480;
        // 11025 steps at 880 Hz are a quarter of a second and 220 full cycles, which brings the
        // sine back to zero.
        QTest::newRow("last of the first quarter: 220 whole cycles") << 11024 << 0;
        QTest::newRow("first at 1320 Hz, phase unbroken") << 11025 << 5636;
        // The second quarter adds 1320 × 0.25 = 330 whole cycles, so it ends on zero too.
        QTest::newRow("last of the second") << 22049 << 0;
        QTest::newRow("last of the file") << 44099 << 0;
    }
    void samples() {
        QFETCH(int, index);
        QFETCH(int, value);
        const QByteArray wav = Siren::sirenWAV();
        QCOMPARE(int(sampleAt(wav, index)), value);
        QCOMPARE(int(Siren::samples().at(std::size_t(index))), value);
    }

    void peaks() {
        const std::vector<std::int16_t> samples = Siren::samples();
        const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        QCOMPARE(int(*high), 30145); // 0.92 × 32767 truncated
        // Truncation goes towards zero, so the low peak mirrors the high one; rounding down would
        // give -30146.
        QCOMPARE(int(*low), -30145);
    }

    void wavOfGivenSamples_data() {
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<QByteArray>("expected");
        // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, or 0x24, with no sample
        // data to add.
        QTest::newRow("empty: header only")
            << QList<int>{} << qint64(44100)
            << QByteArray("RIFF") + QByteArray::fromHex("24000000") + "WAVEfmt " +
                   QByteArray::fromHex("1000000001000100"
                                       "44ac0000"
                                       "88580100"
                                       "02001000") +
                   "data" + QByteArray::fromHex("00000000");
        // Four samples take 8 bytes, so the RIFF size is 36 + 8 = 44 (0x2c), and 8000 × 2 gives
        // 16000 bytes per second (0x3e80). The negative samples show two's complement: -2 is fe ff
        // and -32768 is 00 80.
        QTest::newRow("extremes at 8 kHz")
            << QList<int>{1, -2, 32767, -32768} << qint64(8000)
            << QByteArray("RIFF") + QByteArray::fromHex("2c000000") + "WAVEfmt " +
                   QByteArray::fromHex("1000000001000100"
                                       "401f0000"
                                       "803e0000"
                                       "02001000") +
                   "data" +
                   QByteArray::fromHex("08000000"
                                       "0100"
                                       "feff"
                                       "ff7f"
                                       "0080");
    }
    void wavOfGivenSamples() {
        QFETCH(QList<int>, samples);
        QFETCH(qint64, rate);
        QFETCH(QByteArray, expected);
        std::vector<std::int16_t> values;
        // The table holds plain ints, so its values must stay within -32768 to 32767 to survive
        // this narrowing.
        for (const int s : samples)
            values.push_back(static_cast<std::int16_t>(s));
        QCOMPARE(Siren::wav(values, rate).toHex(), expected.toHex());
    }
};

SOMVALE_TEST(TestSiren)
#include "test_siren.moc"
