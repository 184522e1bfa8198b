#include "text.h"

#include "text_window.h"

#include <QStringDecoder>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace somvale::Text {

bool isTrimmable(QChar c) {
    const char16_t u = c.unicode();
    if (u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == 0x85)
        return true;
    const auto category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QString> trimmedNonEmpty(const QString& text) {
    QString t = trimmed(text);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

namespace {

// Walks the extended grapheme clusters of a text with ICU's character break iterator, which follows the
// current Unicode segmentation rules (Qt 6.4's own segmenter splits a flag that follows an emoji).
// One iterator per thread: creating one loads the break rules, which costs far more than a cut.
class GraphemeWalker {
public:
    explicit GraphemeWalker(const QString& text)
        // A read-only alias of the text's UTF-16 buffer: nothing is copied. ICU positions are 32-bit;
        // texts past that size are segmented over their first 2^31 - 1 code units only.
        : m_text(
              false, reinterpret_cast<const UChar*>(text.utf16()),
              static_cast<int32_t>(std::min<qsizetype>(text.size(), std::numeric_limits<int32_t>::max()))) {
        m_iterator = iterator();
        if (m_iterator)
            m_iterator->setText(m_text);
    }
    ~GraphemeWalker() {
        // Drop the alias before the text can go away; the iterator outlives this walk.
        if (m_iterator)
            m_iterator->setText(icu::UnicodeString());
    }
    GraphemeWalker(const GraphemeWalker&) = delete;
    GraphemeWalker& operator=(const GraphemeWalker&) = delete;

    // The next boundary after the current one, or -1 at the end. Without an iterator (ICU could not
    // load its data) every code point counts once, so cuts still stay within their limits.
    qsizetype next() {
        if (m_iterator) {
            const int32_t at = m_iterator->next();
            return at == icu::BreakIterator::DONE ? -1 : at;
        }
        if (m_fallback >= m_text.length())
            return -1;
        m_fallback = m_text.moveIndex32(m_fallback, 1);
        return m_fallback;
    }

private:
    static icu::BreakIterator* iterator() {
        thread_local const std::unique_ptr<icu::BreakIterator> instance = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> it(
                icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status))
                it.reset();
            return it;
        }();
        return instance.get();
    }

    icu::UnicodeString m_text;
    icu::BreakIterator* m_iterator = nullptr;
    int32_t m_fallback = 0;
};

} // namespace

qsizetype characterCount(const QString& text) {
    GraphemeWalker walker(text);
    qsizetype count = 0;
    // The first boundary (at 0) is not returned by next(), the last one (at the end) is.
    while (walker.next() != -1)
        ++count;
    return count;
}

QString prefixCharacters(const QString& text, qsizetype count) {
    if (count <= 0)
        return QString();
    GraphemeWalker walker(text);
    qsizetype position = 0;
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype next = walker.next();
        if (next == -1)
            return text.left(position);
        position = next;
    }
    return text.left(position);
}

QString collapseWhitespace(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const auto category = c.category();
        if (u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r' || category == QChar::Separator_Space ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph) {
            if (!inRun)
                out.append(u' ');
            inRun = true;
        } else {
            out.append(c);
            inRun = false;
        }
    }
    return out;
}

bool isControlOrFormat(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x2028 && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

namespace {

enum class Control { none, blank, drop };

Control controlKind(char16_t u) {
    if (!isControlOrFormat(u))
        return Control::none;
    if (u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == 0x85 || u == 0x2028 ||
        u == 0x2029)
        return Control::blank;
    return Control::drop;
}

} // namespace

QString withoutControls(const QString& text) {
    const auto first = std::find_if(text.cbegin(), text.cend(),
                                    [](QChar c) { return controlKind(c.unicode()) != Control::none; });
    if (first == text.cend())
        return text;
    QString out;
    out.reserve(text.size());
    out.append(QStringView(text.cbegin(), first));
    for (auto it = first; it != text.cend(); ++it) {
        switch (controlKind(it->unicode())) {
        case Control::none:
            out.append(*it);
            break;
        case Control::blank:
            out.append(u' ');
            break;
        case Control::drop:
            break;
        }
    }
    return out;
}

QString outsideText(const QString& text, qsizetype maxCharacters) {
    return prefixCharacters(withoutControls(cutWindow(text)), maxCharacters);
}

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

} // namespace somvale::Text
