/*
 * Checks the sentence that failureMessage gives for camera, language-model, relay and unknown
 * failures in English and Chinese. The data function builds an error, wraps it in an exception
 * pointer and asks a catalogue for its text at once, so a row holds two finished strings: the text
 * received and the text expected. Qt Test pairs failureMessage_data with failureMessage by name
 * and runs the second once per row. The two catalogues are constant, so the order of the rows does
 * not matter.
 */
#include "cloud/minimax_error.h"
#include "cloud/relay_error.h"
#include "devices/capture_error.h"
#include "text/l10n.h"

#include <QTest>

#include "support/test_registry.h"

#include <stdexcept>

using namespace somvale;
using namespace Qt::StringLiterals;

namespace {

// The unnamed namespace keeps these names private to this source, so another test source can
// define its own en and zh without a clash at link time.
const L10n en(AppLanguage::en);
const L10n zh(AppLanguage::zh);

// Takes the error by value, so a temporary and a named object such as the relay error below both
// work. The pointer keeps the concrete type E, which failureMessage needs to tell one kind of
// failure from another.
template <typename E>
std::exception_ptr thrown(E error)
{
    return std::make_exception_ptr(std::move(error));
}

} // namespace

class TestL10nFailures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failureMessage_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // The message is already computed when this is called. An exception that escaped
        // failureMessage would therefore break the building of the table, not a single named row.
        const auto row = [](const char* name, const QString& actual, const QString& expected) {
            QTest::newRow(name) << actual << expected;
        };

        // Camera failures.
        row("capture failed blank", en.failureMessage(thrown(CaptureError::failed(u" \n"_s))),
            u"This round failed: Unknown"_s);
        // Blanks at the ends of a camera text go: " busy\n" shows as "busy". The text " \n" in the
        // row above trims to nothing, and the word for unknown takes its place.
        row("capture failed trimmed zh", zh.failureMessage(thrown(CaptureError::failed(u" busy\n"_s))),
            u"这一轮没拍成：busy"_s);
        row("no camera", en.failureMessage(thrown(CaptureError::noCamera())),
            u"No camera is available. Connect a camera and allow access to it."_s);
        row("no camera zh", zh.failureMessage(thrown(CaptureError::noCamera())),
            u"没有可用的相机。请接上摄像头，并允许使用。"_s);
        row("not running", en.failureMessage(thrown(CaptureError::notRunning())),
            u"The camera did not start. Try again."_s);
        row("not running zh", zh.failureMessage(thrown(CaptureError::notRunning())), u"相机没有跑起来。请再试一次。"_s);
        row("timeout", en.failureMessage(thrown(CaptureError::timeout())),
            u"That photo took too long. The next round will try again."_s);
        row("timeout zh", zh.failureMessage(thrown(CaptureError::timeout())), u"这一张拍太久，下一轮再试。"_s);
        row("empty", en.failureMessage(thrown(CaptureError::empty())), u"That frame was empty."_s);
        row("empty zh", zh.failureMessage(thrown(CaptureError::empty())), u"这一张是空的。"_s);
        row("stopped", en.failureMessage(thrown(CaptureError::stopped())), u"Capture stopped."_s);
        row("stopped zh", zh.failureMessage(thrown(CaptureError::stopped())), u"拍摄已停。"_s);

        // Direct language-model failures: carried texts are shown as they are.
        row("http no answer", en.failureMessage(thrown(MiniMaxError::http(-1, u" raw %1 "_s))),
            u"Cloud HTTP -1:  raw %1 "_s);
        // Chinese sets a full-width colon with no blank after it. The row above gives a text
        // containing %1, which must come out unchanged; filling placeholders in a string that
        // already holds the carried text would damage it.
        row("http zh colon", zh.failureMessage(thrown(MiniMaxError::http(502, u"Bad Gateway"_s))),
            u"云端 HTTP 502：Bad Gateway"_s);
        row("api", en.failureMessage(thrown(MiniMaxError::api(u"1004 [key] invalid"_s))),
            u"Cloud response: 1004 [key] invalid"_s);
        row("api zh", zh.failureMessage(thrown(MiniMaxError::api(u"x"_s))), u"云端返回：x"_s);
        row("transport", en.failureMessage(thrown(MiniMaxError::transport(u"Connection refused"_s))),
            u"Network failed: Connection refused"_s);
        // An empty transport text leaves the prefix standing alone. No word for unknown is put in,
        // unlike a blank camera failure.
        row("transport zh", zh.failureMessage(thrown(MiniMaxError::transport(QString()))), u"网络失败："_s);
        // The expected text comes from noKeyReason itself, so this ties the two messages together
        // without fixing their wording here.
        row("missing key", en.failureMessage(thrown(MiniMaxError::missingKey())), en.noKeyReason());
        row("missing key zh", zh.failureMessage(thrown(MiniMaxError::missingKey())), zh.noKeyReason());
        row("empty image", en.failureMessage(thrown(MiniMaxError::emptyImage())),
            u"The photo was empty and was not uploaded."_s);
        row("empty image zh", zh.failureMessage(thrown(MiniMaxError::emptyImage())), u"照片是空的，没有上传。"_s);
        row("empty content", en.failureMessage(thrown(MiniMaxError::emptyContent())),
            u"The cloud returned no label."_s);
        row("empty content zh", zh.failureMessage(thrown(MiniMaxError::emptyContent())), u"云端没有返回判定。"_s);
        row("bad json", en.failureMessage(thrown(MiniMaxError::badJSON())), u"The cloud response could not be read."_s);
        row("bad json zh", zh.failureMessage(thrown(MiniMaxError::badJSON())), u"云端响应无法解析。"_s);

        // Relay failures: the relay's own (Chinese) description in Chinese, the same in English, untrimmed,
        // after the catalogue's prefix.
        RelayHTTPError busy;
        busy.status = 503;
        // The blanks show that the snippet is not trimmed: one blank from the sentence and one
        // from the snippet make two before "busy", and one stays at the end.
        busy.snippet = u" busy "_s;
        row("relay http en", en.failureMessage(thrown(RelayError::http(busy))),
            u"This frame was not classified: Relay HTTP 503  busy "_s);
        row("relay http zh", zh.failureMessage(thrown(RelayError::http(busy))), u"这一张没问成：中转 HTTP 503  busy "_s);
        row("relay disabled zh", zh.failureMessage(thrown(RelayError::disabled())), u"这一张没问成：官方中转已关闭"_s);
        row("relay transport", en.failureMessage(thrown(RelayError::transport(u"timed out"_s))),
            u"This frame was not classified: Relay unreachable timed out"_s);

        // Any other failure: its own description, trimmed.
        row("other trailing newline", en.failureMessage(thrown(std::runtime_error("disk full\n"))),
            u"This round failed: disk full"_s);
        // what() returns bytes, so this row holds only if they are decoded as UTF-8 and then
        // trimmed.
        row("other utf-8 zh", zh.failureMessage(thrown(std::runtime_error(" 磁盘已满 "))), u"这一轮没拍成：磁盘已满"_s);
        row("other empty", en.failureMessage(thrown(std::runtime_error(""))), u"This round failed: Unknown"_s);
        // An int has no what() to read, so the message falls back to the word for unknown.
        row("not a std exception", zh.failureMessage(thrown(42)), u"这一轮没拍成：未知"_s);
        // Rethrowing a null exception pointer is undefined, so failureMessage has to deal with
        // null before it looks at the type.
        row("no exception", en.failureMessage(std::exception_ptr()), u"This round failed: Unknown"_s);
        // The argument is a plain std::exception reference to a capture error. The timeout
        // sentence comes out only if the type is found at run time; the temporary lives until the
        // call has returned.
        row("by reference", en.failureMessage(static_cast<const std::exception&>(CaptureError::timeout())),
            u"That photo took too long. The next round will try again."_s);
    }
    void failureMessage()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }
};

// The moc include that follows has to come after the class, because a class with Q_OBJECT defined
// in a .cpp file needs its generated code in the same source.
SOMVALE_TEST(TestL10nFailures)
#include "test_l10n_failures.moc"
