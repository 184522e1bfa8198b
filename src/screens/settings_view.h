#pragma once

#include "screen_view.h"

#include <QString>

namespace somvale {

// The settings panel's composed texts and choices: captions with their rounded numbers, the fill-mode
// rows and hint, which conditional rows show, the version line. Settings changes go to the controller.
class SettingsView : public somvale::ScreenView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY changed)
    Q_PROPERTY(bool frontScreen READ frontScreen NOTIFY changed)
    Q_PROPERTY(QString frontName READ frontName NOTIFY changed)
    Q_PROPERTY(QString rearName READ rearName NOTIFY changed)
    Q_PROPERTY(QString fillHint READ fillHint NOTIFY changed)
    Q_PROPERTY(QString intervalCaption READ intervalCaption NOTIFY changed)
    Q_PROPERTY(QString brightnessCaption READ brightnessCaption NOTIFY changed)
    Q_PROPERTY(QString torchCaption READ torchCaption NOTIFY changed)
    // The level's slider, and the words that promise a level, only where the torch takes one.
    Q_PROPERTY(bool torchLevelSupported READ torchLevelSupported NOTIFY changed)
    Q_PROPERTY(QString torchSwitch READ torchSwitch NOTIFY changed)
    Q_PROPERTY(QString torchHint READ torchHint NOTIFY changed)
    // A permission button shows only while asking can still change something: not once allowed.
    Q_PROPERTY(bool showsMicButton READ showsMicButton NOTIFY changed)
    Q_PROPERTY(bool showsNotificationButton READ showsNotificationButton NOTIFY changed)
    Q_PROPERTY(bool showsMicNote READ showsMicNote NOTIFY changed)
    Q_PROPERTY(QString micNote READ micNote NOTIFY changed)
    Q_PROPERTY(bool showsNotificationNote READ showsNotificationNote NOTIFY changed)
    Q_PROPERTY(QString notificationNote READ notificationNote NOTIFY changed)
    Q_PROPERTY(bool showsCloudProblem READ showsCloudProblem NOTIFY changed)
    Q_PROPERTY(QString cloudProblem READ cloudProblem NOTIFY changed)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY changed)

public:
    explicit SettingsView(QObject* parent = nullptr);

    // 0 for Chinese, 1 for English: the picker's segments "中文" and "English".
    [[nodiscard]] int languageIndex() const;
    [[nodiscard]] bool frontScreen() const;
    [[nodiscard]] QString frontName() const;
    [[nodiscard]] QString rearName() const;
    [[nodiscard]] QString fillHint() const;
    [[nodiscard]] QString intervalCaption() const;
    [[nodiscard]] QString brightnessCaption() const;
    [[nodiscard]] QString torchCaption() const;
    [[nodiscard]] bool torchLevelSupported() const;
    [[nodiscard]] QString torchSwitch() const;
    [[nodiscard]] QString torchHint() const;
    [[nodiscard]] bool showsMicButton() const;
    [[nodiscard]] bool showsNotificationButton() const;
    [[nodiscard]] bool showsMicNote() const;
    [[nodiscard]] QString micNote() const;
    [[nodiscard]] bool showsNotificationNote() const;
    [[nodiscard]] QString notificationNote() const;
    [[nodiscard]] bool showsCloudProblem() const;
    // Why a part of the cloud is not used, as a label-and-value line.
    [[nodiscard]] QString cloudProblem() const;
    [[nodiscard]] QString versionLabel() const;

    Q_INVOKABLE void chooseLanguage(int index);
    // 0 front screen, 1 rear; a tap on the mode already chosen still asks the controller.
    Q_INVOKABLE void chooseFillMode(int index);
    // The interval slider's value, rounded to whole seconds (halves away from zero).
    Q_INVOKABLE void moveInterval(double value);
};

} // namespace somvale
