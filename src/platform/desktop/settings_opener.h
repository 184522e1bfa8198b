#pragma once

namespace somvale {

// The controller may rely on: openSystemSettings() returns at once, true when a settings page was
// opened and false when there is none to open; it never runs an outside command.
class SettingsOpener {
public:
    virtual ~SettingsOpener() = default;

    virtual bool openSystemSettings() = 0;
};

} // namespace somvale
