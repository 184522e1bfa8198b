/*
 * Answers each request for a settings page with a log line and false, and opens nothing.
 */
#include "platform/desktop/desktop_settings_opener.h"

#include <QLoggingCategory>

namespace somvale {

namespace {

Q_LOGGING_CATEGORY(logSettings, "somvale.settings")

} // namespace

bool DesktopSettingsOpener::openSystemSettings() {
    qCInfo(logSettings) << "no system settings page to open on this desktop";
    return false;
}

} // namespace somvale
