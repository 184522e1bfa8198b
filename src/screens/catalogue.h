#pragma once

#include "text/l10n.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace somvale {

// The text catalogue's face for QML: it holds a language and exposes the catalogue's fixed words as
// properties that all change with the language, so a bound text follows a switch at once. Composed
// texts (captions, rows, lines with numbers) come from the screens' view objects, not from here.
class Catalogue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int language READ language WRITE setLanguage NOTIFY languageChanged)

#define SOMVALE_CATALOGUE_TEXTS(X)                                                                           \
    X(appName)                                                                                               \
    X(brand)                                                                                                 \
    X(disclaimer)                                                                                            \
    X(foregroundLimit)                                                                                       \
    X(aimAtPillow) X(aimPreviewButton) X(resumeUpload) X(stopSound) X(soundStoppedHere) X(lastCaptureTitle) X(takingFirst)       \
        X(gatewayQuotaRetry) X(settingsClosed) X(languageLabel) X(sectionLight) X(intervalLabel)             \
            X(brightnessLabel) X(torchLevelLabel) X(sectionPhone) X(healthTitle)                             \
                X(calibrateTitle) X(logsTitle) X(sectionPermissions) X(micButton) X(notifyButton)            \
                    X(healthComingSoon) X(captureSample) X(refreshSamples) X(samplesEmpty)                   \
                        X(logsComingSoon) X(logsEmpty) X(logsDiskTitle) X(logsDiskEmpty)                     \
                            X(closeDuringNightTitle) X(closeDuringNightBody) X(keepGuarding) X(stopAndQuit)

#define SOMVALE_CATALOGUE_PROPERTY(name) Q_PROPERTY(QString name READ name NOTIFY languageChanged)
    SOMVALE_CATALOGUE_TEXTS(SOMVALE_CATALOGUE_PROPERTY)
#undef SOMVALE_CATALOGUE_PROPERTY

public:
    explicit Catalogue(QObject* parent = nullptr);

    // The AppLanguage as its number; an unknown number reads as Chinese, the default language.
    [[nodiscard]] int language() const {
        return static_cast<int>(m_text.language());
    }
    void setLanguage(int language);

#define SOMVALE_CATALOGUE_GETTER(name)                                                                       \
    [[nodiscard]] QString name() const {                                                                     \
        return m_text.name();                                                                                \
    }
    SOMVALE_CATALOGUE_TEXTS(SOMVALE_CATALOGUE_GETTER)
#undef SOMVALE_CATALOGUE_GETTER

Q_SIGNALS:
    void languageChanged();

private:
    L10n m_text{AppLanguage::zh};
};

} // namespace somvale
