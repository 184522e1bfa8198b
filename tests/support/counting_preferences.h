#pragma once

#include "platform/files/preferences.h"

#include <functional>

namespace somvale::test {

// Keeps the values in memory and counts the writes that would reach the file; `onWrite`, when set,
// runs at each of them (to tell what came before a write).
class CountingPreferences final : public Preferences {
public:
    int writes = 0;
    std::function<void()> onWrite;

protected:
    void persist(const Values&) override {
        ++writes;
        if (onWrite)
            onWrite();
    }
};

} // namespace somvale::test
