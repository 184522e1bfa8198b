#pragma once

#include "platform/audio/system_sounds.h"

#include <vector>

namespace somvale::test {

class FakeSystemSounds final : public SystemSounds {
public:
    // Records: every sound in the order it was played.
    std::vector<SystemSound> played;

    void play(SystemSound sound) override { played.push_back(sound); }
};

} // namespace somvale::test
