/*
 * Computes the settings page's texts and flags from the surface on every read and passes the
 * user's choices back to it. Nothing is cached here: a choice shows once the surface announces the
 * change and the base emits `changed`. Without a surface the getters fall back to defaults or
 * empty texts, and choices are ignored.
 */
#include "settings_view.h"

#include "screen_texts.h"

namespace somvale {

SettingsView::SettingsView(QObject* parent)
    : ScreenView(parent) {}

int SettingsView::languageIndex() const {
    // The numbering must match chooseLanguage(): 1 is English, 0 is Chinese and also the answer
    // without a surface.
    return surface() && surface()->language() == AppLanguage::en ? 1 : 0;
}

bool SettingsView::frontScreen() const {
    return !surface() || surface()->fillMode() == FillLightMode::frontScreen;
}

QString SettingsView::frontName() const {
    return text().fillName(FillLightMode::frontScreen);
}

QString SettingsView::rearName() const {
    return text().fillName(FillLightMode::rearAmbient);
}

QString SettingsView::fillHint() const {
    // Goes through frontScreen(), so without a surface the hint is the one for the front screen.
    return text().fillHint(frontScreen() ? FillLightMode::frontScreen : FillLightMode::rearAmbient,
                           torchLevelSupported());
}

QString SettingsView::intervalCaption() const {
    return surface() ? ScreenTexts::intervalCaption(text(), surface()->intervalSeconds()) : QString();
}

QString SettingsView::brightnessCaption() const {
    return surface() ? ScreenTexts::brightnessCaption(text(), surface()->screenBrightness()) : QString();
}

QString SettingsView::torchCaption() const {
    if (!surface())
        return QString();
    // The status is put into words first; where the torch takes no level, the caption uses only
    // those words and ignores the level.
    return ScreenTexts::torchCaption(text(), surface()->torchLevel(),
                                     text().torchText(surface()->torchStatus()), torchLevelSupported());
}

bool SettingsView::torchLevelSupported() const {
    return surface() && surface()->torchLevelSupported();
}

QString SettingsView::torchSwitch() const {
    return text().torchSwitch(torchLevelSupported());
}

QString SettingsView::torchHint() const {
    return text().torchHint(torchLevelSupported());
}

// The controller words an allowed note with the catalogue of the language shown, so it is known by its text.
bool SettingsView::showsMicButton() const {
    // An absent note never equals the granted text, so the button stays until the controller
    // reports access.
    return !surface() || surface()->micNote() != text().micGranted();
}

bool SettingsView::showsNotificationButton() const {
    return !surface() || surface()->notificationNote() != text().notifyGranted();
}

bool SettingsView::showsMicNote() const {
    // Presence alone decides: a note that is present but empty still counts, unlike the sample
    // note of SamplesView, whose text is checked.
    return surface() && surface()->micNote().has_value();
}

QString SettingsView::micNote() const {
    return surface() ? surface()->micNote().value_or(QString()) : QString();
}

bool SettingsView::showsNotificationNote() const {
    return surface() && surface()->notificationNote().has_value();
}

QString SettingsView::notificationNote() const {
    return surface() ? surface()->notificationNote().value_or(QString()) : QString();
}

bool SettingsView::showsCloudProblem() const {
    return surface() && surface()->cloudProblem().has_value();
}

QString SettingsView::cloudProblem() const {
    // Read once into a local, so the test and the text below use the same value.
    const auto problem = surface() ? surface()->cloudProblem() : std::nullopt;
    return problem ? text().pair(text().rowCloudProblem(), *problem) : QString();
}

QString SettingsView::versionLabel() const {
    // Both the facts and their info pointer may be null; the label is then empty.
    return facts() && facts()->info() ? text().appVersionLabel(*facts()->info()) : QString();
}

void SettingsView::chooseLanguage(int index) {
    // Any index other than 1 selects Chinese, -1 included.
    if (surface())
        surface()->setLanguage(index == 1 ? AppLanguage::en : AppLanguage::zh);
}

void SettingsView::chooseFillMode(int index) {
    // Index 1 is the rear light; every other index selects the front screen.
    if (surface())
        surface()->setFillMode(index == 1 ? GuardSurface::FillMode::RearAmbient
                                          : GuardSurface::FillMode::FrontScreen);
}

void SettingsView::moveInterval(double value) {
    // A slider value of 7.5 sets 8 seconds. The rounded value is narrowed to int, so the slider's
    // range has to fit one.
    if (surface())
        surface()->setInterval(static_cast<int>(ScreenTexts::intervalFromSlider(value)));
}

} // namespace somvale
