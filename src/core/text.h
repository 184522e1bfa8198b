#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace somvale::Text {

// True for the characters that "trimmed" removes: tab, LF, VT, FF, CR, NEL (U+0085), and the Unicode
// space, line and paragraph separators (general categories Zs, Zl, Zp).
[[nodiscard]] bool isTrimmable(QChar c);
// The text without trimmable characters at both ends.
[[nodiscard]] QString trimmed(const QString& text);
// Trimmed; an empty result gives no value.
[[nodiscard]] std::optional<QString> trimmedNonEmpty(const QString& text);
// Number of user-perceived characters: extended grapheme clusters by the current Unicode rules (ICU's
// segmentation; every count and cut of user-perceived characters in the program goes through these two).
[[nodiscard]] qsizetype characterCount(const QString& text);
// The first `count` user-perceived characters (the whole text when it is shorter).
[[nodiscard]] QString prefixCharacters(const QString& text, qsizetype count);
// Every run of white space becomes one blank, as the regular expression "\s+" finds them: tab, line
// feed, form feed, carriage return and the Unicode space, line and paragraph separators (so not the
// vertical tab or U+0085, unlike trimmed). The ends are not trimmed.
[[nodiscard]] QString collapseWhitespace(const QString& text);
// True for the characters that withoutControls removes or blanks: the control characters (C0, DEL,
// C1), the line and paragraph separators (U+2028, U+2029) and the bidirectional formatting characters
// (embeddings, overrides and isolates).
[[nodiscard]] bool isControlOrFormat(QChar c);
// Outside text (a server's body or codes, a model's reply, the system's messages about them) made fit
// to store and show: the control characters (C0, DEL, C1) and the bidirectional embedding, override
// and isolate characters (U+202A to U+202E, U+2066 to U+2069) are removed, so that no such text can
// drive a terminal or reorder the program's own text around it. Tab, line feed, vertical tab, form
// feed, carriage return, NEL and the line and paragraph separators become a blank, so that it stays
// on one line.
[[nodiscard]] QString withoutControls(const QString& text);
// Outside text cleaned as withoutControls does and cut to its first `maxCharacters` user-perceived
// characters; only the start of a long text is looked at (Text::cutWindow).
[[nodiscard]] QString outsideText(const QString& text, qsizetype maxCharacters);
// Strict UTF-8: any invalid sequence gives no value (Qt's own decoder repairs them instead).
[[nodiscard]] std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);

} // namespace somvale::Text
