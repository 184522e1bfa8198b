#pragma once

#include "platform/desktop/settings_opener.h"

namespace somvale {

// A desktop has no settings page of this program to open (camera and microphone access is the
// device nodes' and the sound server's business), so nothing is opened and nothing is run.
class DesktopSettingsOpener final : public SettingsOpener {
public:
    bool openSystemSettings() override;
};

} // namespace somvale
