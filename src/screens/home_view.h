/*
 * Declares the home page's face for QML: read-only properties to bind and one action to invoke.
 * Every property notifies through the same signal, changed, so one emission makes QML read all
 * bound values again, and the getters run often. State flows from the controller surface to the
 * page; startOrStop() is the one call that goes back. Only the thumbnail's id and URL are stored
 * here.
 */
#pragma once

#include "screen_texts.h"
#include "screen_view.h"

#include <QColor>
#include <QString>

namespace somvale {

// What the home screen shows, decided from the controller: the start/stop button's label and
// colours, which aim window shows, the capture card's rows, the notices, the upload-resume block and
// the version footer. QML only places and binds these.
class HomeView : public somvale::ScreenView {
    Q_OBJECT
    QML_ELEMENT

public:
    // Hidden is the answer without a surface, and during a night in which the surface shows no
    // preview.
    enum class AimWindow { Preview, Button, Hidden };
    Q_ENUM(AimWindow)
    // What fills the capture card after its title.
    enum class CardBody { Readout, QuotaRetry, FirstPhoto };
    Q_ENUM(CardBody)

    Q_PROPERTY(bool guarding READ guarding NOTIFY changed)
    Q_PROPERTY(bool whiteLook READ whiteLook NOTIFY changed)
    // The status texts this night shows while its alarm rings, for the room they take.
    Q_PROPERTY(QString alarmHeadline READ alarmHeadline NOTIFY changed)
    Q_PROPERTY(QString alarmDetail READ alarmDetail NOTIFY changed)
    Q_PROPERTY(QString heroLabel READ heroLabel NOTIFY changed)
    Q_PROPERTY(QColor heroLabelColor READ heroLabelColor NOTIFY changed)
    Q_PROPERTY(QColor heroFill READ heroFill NOTIFY changed)
    Q_PROPERTY(QColor heroBorder READ heroBorder NOTIFY changed)
    Q_PROPERTY(qreal heroBorderWidth READ heroBorderWidth NOTIFY changed)
    Q_PROPERTY(AimWindow aimWindow READ aimWindow NOTIFY changed)
    Q_PROPERTY(bool showsLongWear READ showsLongWear NOTIFY changed)
    Q_PROPERTY(QString longWearText READ longWearText NOTIFY changed)
    Q_PROPERTY(bool showsCard READ showsCard NOTIFY changed)
    Q_PROPERTY(CardBody cardBody READ cardBody NOTIFY changed)
    Q_PROPERTY(QString capturedText READ capturedText NOTIFY changed)
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)
    Q_PROPERTY(QString latencyText READ latencyText NOTIFY changed)
    Q_PROPERTY(bool showsReason READ showsReason NOTIFY changed)
    Q_PROPERTY(QString reasonText READ reasonText NOTIFY changed)
    Q_PROPERTY(bool showsJudgmentAge READ showsJudgmentAge NOTIFY changed)
    Q_PROPERTY(QString judgmentAgeText READ judgmentAgeText NOTIFY changed)
    Q_PROPERTY(bool judgmentStale READ judgmentStale NOTIFY changed)
    Q_PROPERTY(QColor judgmentAgeColor READ judgmentAgeColor NOTIFY changed)
    Q_PROPERTY(QString snoreText READ snoreText NOTIFY changed)
    Q_PROPERTY(QString uploadNoteText READ uploadNoteText NOTIFY changed)
    Q_PROPERTY(QString thumbnailUrl READ thumbnailUrl NOTIFY changed)
    Q_PROPERTY(QString nightWarning READ nightWarning NOTIFY changed)
    Q_PROPERTY(bool showsNightWarning READ showsNightWarning NOTIFY changed)
    Q_PROPERTY(QString noJudgeNotice READ noJudgeNotice NOTIFY changed)
    Q_PROPERTY(bool showsNoJudgeNotice READ showsNoJudgeNotice NOTIFY changed)
    Q_PROPERTY(QString quotaNotice READ quotaNotice NOTIFY changed)
    Q_PROPERTY(bool showsQuotaNotice READ showsQuotaNotice NOTIFY changed)
    Q_PROPERTY(QString permissionNotice READ permissionNotice NOTIFY changed)
    Q_PROPERTY(bool showsPermissionNotice READ showsPermissionNotice NOTIFY changed)
    Q_PROPERTY(QString roundNotice READ roundNotice NOTIFY changed)
    Q_PROPERTY(bool showsRoundNotice READ showsRoundNotice NOTIFY changed)
    Q_PROPERTY(QString volumeNotice READ volumeNotice NOTIFY changed)
    Q_PROPERTY(bool showsVolumeNotice READ showsVolumeNotice NOTIFY changed)
    Q_PROPERTY(QString torchNotice READ torchNotice NOTIFY changed)
    Q_PROPERTY(bool showsTorchNotice READ showsTorchNotice NOTIFY changed)
    Q_PROPERTY(bool showsResume READ showsResume NOTIFY changed)
    Q_PROPERTY(QString resumeText READ resumeText NOTIFY changed)
    Q_PROPERTY(bool resumeEnabled READ resumeEnabled NOTIFY changed)
    Q_PROPERTY(QString versionFooter READ versionFooter NOTIFY changed)

public:
    explicit HomeView(QObject* parent = nullptr);
    ~HomeView() override;

    // True implies that surface() is not null; other getters rely on this before they dereference
    // it.
    [[nodiscard]] bool guarding() const;
    [[nodiscard]] bool whiteLook() const;
    [[nodiscard]] QString alarmHeadline() const;
    // Built from the current fill mode, torch state, interval, reason and snore hint, so its
    // length can change while the page is up. Empty without a surface.
    [[nodiscard]] QString alarmDetail() const;
    [[nodiscard]] QString heroLabel() const;
    // This and the next three getters read one hero() result each, so for the same phase and look
    // they belong to one colour set.
    [[nodiscard]] QColor heroLabelColor() const;
    [[nodiscard]] QColor heroFill() const;
    [[nodiscard]] QColor heroBorder() const;
    [[nodiscard]] qreal heroBorderWidth() const;
    [[nodiscard]] AimWindow aimWindow() const;
    [[nodiscard]] bool showsLongWear() const;
    [[nodiscard]] QString longWearText() const;
    // True for the whole night, and afterwards for as long as a readout remains.
    [[nodiscard]] bool showsCard() const;
    // Meaningful only while showsCard() is true: without a surface it still answers FirstPhoto.
    [[nodiscard]] CardBody cardBody() const;
    [[nodiscard]] QString capturedText() const;
    [[nodiscard]] QString resultText() const;
    [[nodiscard]] QString latencyText() const;
    [[nodiscard]] bool showsReason() const;
    // Not tied to the phase: it can hold text outside a night, when showsReason() is false.
    [[nodiscard]] QString reasonText() const;
    [[nodiscard]] bool showsJudgmentAge() const;
    // A negative age is passed on as it is, so visibility must follow showsJudgmentAge().
    [[nodiscard]] QString judgmentAgeText() const;
    [[nodiscard]] bool judgmentStale() const;
    [[nodiscard]] QColor judgmentAgeColor() const;
    [[nodiscard]] QString snoreText() const;
    // The no-cloud wording needs both a missing cloud and no listening microphone; with a
    // microphone but no cloud the ordinary note is used, told that the cloud is missing.
    [[nodiscard]] QString uploadNoteText() const;
    // Empty when there is no stored thumbnail. A new picture brings a new URL, which is what makes
    // a QML Image reload.
    [[nodiscard]] QString thumbnailUrl() const { return m_thumbnailUrl; }
    [[nodiscard]] QString nightWarning() const;
    [[nodiscard]] bool showsNightWarning() const;
    // Outside a night, when no still could be judged: told before Start, with where the key goes.
    [[nodiscard]] QString noJudgeNotice() const;
    [[nodiscard]] bool showsNoJudgeNotice() const;
    [[nodiscard]] QString quotaNotice() const;
    [[nodiscard]] bool showsQuotaNotice() const;
    [[nodiscard]] QString permissionNotice() const;
    [[nodiscard]] bool showsPermissionNotice() const;
    [[nodiscard]] QString roundNotice() const;
    [[nodiscard]] bool showsRoundNotice() const;
    [[nodiscard]] QString volumeNotice() const;
    [[nodiscard]] bool showsVolumeNotice() const;
    [[nodiscard]] QString torchNotice() const;
    // An error met outside rear mode stays hidden here although torchNotice() still returns its
    // text.
    [[nodiscard]] bool showsTorchNotice() const;
    [[nodiscard]] bool showsResume() const;
    [[nodiscard]] QString resumeText() const;
    // Separate from showsResume(): the block can be visible with its button disabled, when the
    // remaining count is 0 or the controller is busy.
    [[nodiscard]] bool resumeEnabled() const;
    // Only the brand until the program's facts and their info are there.
    [[nodiscard]] QString versionFooter() const;

    // The big button: decided when the tap is handled, not when the label was drawn.
    Q_INVOKABLE void startOrStop();

protected:
    // Does the thumbnail's work only; the other values are computed when read and need nothing
    // here.
    void surfaceUpdated() override;

private:
    // Like guarding(), true implies a surface.
    [[nodiscard]] bool hasReadout() const;
    [[nodiscard]] ScreenTexts::HeroColors hero() const;

    // Compared with the surface's id to tell a new picture from a repeated update.
    int m_thumbnailId = -1;
    // This view owns the store entry behind the URL and must drop it before taking another.
    QString m_thumbnailUrl;
};

} // namespace somvale
