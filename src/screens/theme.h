#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace somvale {

// The one place QML takes its colours and type sizes from: the theme's ten colours, the few fixed
// colours the screens add, and the rules of the white-screen look (dark on white while the white
// screen is lit, the dark theme otherwise).
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor bg READ bg CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor line READ line CONSTANT)
    Q_PROPERTY(QColor warningBg READ warningBg CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor alarmRed READ alarmRed CONSTANT)
    Q_PROPERTY(QColor staleRed READ staleRed CONSTANT)
    Q_PROPERTY(QColor previewBacking READ previewBacking CONSTANT)
    Q_PROPERTY(QColor badgeBackground READ badgeBackground CONSTANT)
    Q_PROPERTY(int title2 MEMBER m_title2 CONSTANT)
    Q_PROPERTY(int title3 MEMBER m_title3 CONSTANT)
    Q_PROPERTY(int headline MEMBER m_headline CONSTANT)
    Q_PROPERTY(int body MEMBER m_body CONSTANT)
    Q_PROPERTY(int subheadline MEMBER m_subheadline CONSTANT)
    Q_PROPERTY(int footnote MEMBER m_footnote CONSTANT)
    Q_PROPERTY(int caption MEMBER m_caption CONSTANT)
    Q_PROPERTY(int statusHeadline MEMBER m_statusHeadline CONSTANT)
    Q_PROPERTY(int hero MEMBER m_hero CONSTANT)
    // The widest the pages' content grows in a wide (maximised) window; it is centred there.
    Q_PROPERTY(int contentWidth MEMBER m_contentWidth CONSTANT)
    // The family of every number that changes from round to round (the capture card's time, timings
    // and judgment age, the log and sample time captions), so its digits keep their width.
    Q_PROPERTY(QString figures READ figures CONSTANT)

public:
    explicit Theme(QObject* parent = nullptr)
        : QObject(parent) {}

    [[nodiscard]] static QColor bg();
    [[nodiscard]] static QColor surface();
    [[nodiscard]] static QColor text();
    [[nodiscard]] static QColor muted();
    [[nodiscard]] static QColor accent();
    [[nodiscard]] static QColor onAccent();
    [[nodiscard]] static QColor amber();
    [[nodiscard]] static QColor line();
    [[nodiscard]] static QColor warningBg();
    [[nodiscard]] static QColor ink();
    // The alarm bar's dark red.
    [[nodiscard]] static QColor alarmRed();
    // The system red of a stale judgment age, in either look.
    [[nodiscard]] static QColor staleRed();
    // Behind the live aim preview, and its badge's backing (black at 45 %).
    [[nodiscard]] static QColor previewBacking();
    [[nodiscard]] static QColor badgeBackground();
    // The application font's family where its ten digits share one width (DejaVu Sans and Noto Sans
    // CJK draw them so), else the monospace family: Qt 6.4 cannot ask a font for tabular digits.
    [[nodiscard]] static QString figures();

    // The white-screen look: `whiteLook` is the controller's whiteScreenActive.
    Q_INVOKABLE QColor page(bool whiteLook) const;
    Q_INVOKABLE QColor primary(bool whiteLook) const;
    Q_INVOKABLE QColor secondary(bool whiteLook) const;
    Q_INVOKABLE QColor card(bool whiteLook) const;
    Q_INVOKABLE QColor notice(bool whiteLook) const;
    Q_INVOKABLE QColor noticeText(bool whiteLook) const;
    // A warning that tonight cannot notice or wake (or cannot judge before it starts): its own colours
    // in both looks, so it does not read as one more note.
    Q_INVOKABLE QColor warning(bool whiteLook) const;
    Q_INVOKABLE QColor warningText(bool whiteLook) const;
    Q_INVOKABLE QColor warningEdge(bool whiteLook) const;
    // The ring around the control the keyboard acts on.
    Q_INVOKABLE QColor focusRing(bool whiteLook) const;
    // Checkmarks, the settings group and the interval and brightness sliders.
    Q_INVOKABLE QColor tint(bool whiteLook) const;
    // The settings panel's permission buttons.
    Q_INVOKABLE QColor quietFill(bool whiteLook) const;
    Q_INVOKABLE QColor quietBorder(bool whiteLook) const;

private:
    int m_title2 = 22;
    int m_title3 = 20;
    int m_headline = 17;
    int m_body = 17;
    int m_subheadline = 15;
    int m_footnote = 13;
    int m_caption = 12;
    int m_statusHeadline = 34;
    int m_contentWidth = 680;
    int m_hero = 28;
};

} // namespace somvale
