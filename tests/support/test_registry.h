#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace somvale::test {

// Every test class of one executable registers itself here; tests/test_main.cpp runs them all in turn.
using TestFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<TestFactory>& registeredTests();

struct TestRegistration {
    explicit TestRegistration(TestFactory factory) { registeredTests().push_back(std::move(factory)); }
};

} // namespace somvale::test

// Put after the class definition, in the test's .cpp: SOMVALE_TEST(TestClassName)
#define SOMVALE_TEST(Class)                                                                                \
    static const ::somvale::test::TestRegistration somvaleRegistration##Class(                              \
        [] { return std::unique_ptr<QObject>(new Class); });
