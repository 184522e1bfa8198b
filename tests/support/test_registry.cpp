/*
 * Keeps the test factories in a function-local static, built at the first call, so registrations
 * can run in any order.
 */
#include "test_registry.h"

namespace somvale::test {

std::vector<TestFactory>& registeredTests()
{
    static std::vector<TestFactory> tests;
    return tests;
}

} // namespace somvale::test
