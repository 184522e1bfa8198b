// A tiny program for the tests: runs the continuous-wear self-check over a rule that starts wear while
// the settle minute lasts, which must stop the program with the check's message.
#include "policies/continuous_wear_policy.h"

using namespace somvale;

int main()
{
    const ContinuousWearPolicy::Rule broken = [](const ContinuousWearState& s, FrameVote v, bool,
                                                 SteadyMoment now) {
        return ContinuousWearPolicy::observe(s, v, true, now);
    };
    ContinuousWearPolicy::selfCheck(broken);
    return 0;
}
