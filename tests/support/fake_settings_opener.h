#pragma once

#include "platform/desktop/settings_opener.h"

namespace somvale::test {

class FakeSettingsOpener final : public SettingsOpener {
public:
    // Knob: what openSystemSettings() answers.
    bool opens = true;
    // Records.
    int calls = 0;

    bool openSystemSettings() override {
        ++calls;
        return opens;
    }
};

} // namespace somvale::test
