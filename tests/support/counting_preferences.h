#pragma once

#include "platform/files/preferences.h"

namespace somvale::test {

// Keeps the values in memory and counts the writes that would reach the file.
class CountingPreferences final : public Preferences {
public:
    int writes = 0;

protected:
    void persist(const Values&) override { ++writes; }
};

} // namespace somvale::test
