#include "support/test_registry.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>

// Runs every test class linked into this executable; the exit code counts the failed classes.
int main(int argc, char* argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    int failures = 0;
    for (const auto& factory : somvale::test::registeredTests()) {
        auto test = factory();
        if (QTest::qExec(test.get(), argc, argv) != 0)
            ++failures;
    }
    return failures;
}
