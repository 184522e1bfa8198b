#include "support/test_registry.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QStandardPaths>
#include <QTest>

#include <optional>
#include <vector>

namespace {

// SOMVALE_TEST_SHARD="k/n" runs only every n-th test function, starting with the k-th (1-based), of
// every class, so that CTest can run one slow executable as n tests side by side.
struct Shard {
    int index = 0; // 0-based
    int count = 1;
};

std::optional<Shard> shardFromEnvironment() {
    const QByteArray value = qgetenv("SOMVALE_TEST_SHARD");
    const qsizetype slash = value.indexOf('/');
    if (slash <= 0)
        return std::nullopt;
    bool indexOk = false;
    bool countOk = false;
    const int index = value.left(slash).toInt(&indexOk);
    const int count = value.mid(slash + 1).toInt(&countOk);
    if (!indexOk || !countOk || count < 1 || index < 1 || index > count)
        return std::nullopt;
    return Shard{index - 1, count};
}

// The class's test functions, as Qt Test finds them: private slots without arguments, less the
// fixtures and the data functions.
QList<QByteArray> testFunctions(const QMetaObject& meta) {
    static const QList<QByteArray> fixtures{"initTestCase", "cleanupTestCase", "init", "cleanup",
                                            "initTestCase_data"};
    QList<QByteArray> names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        const QByteArray name = method.name();
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
            method.parameterCount() != 0 || fixtures.contains(name) || name.endsWith("_data"))
            continue;
        names.append(name);
    }
    return names;
}

} // namespace

// Runs every test class linked into this executable; the exit code counts the failed classes.
int main(int argc, char* argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    const std::optional<Shard> shard = shardFromEnvironment();
    int failures = 0;
    int position = 0;
    for (const auto& factory : somvale::test::registeredTests()) {
        auto test = factory();
        if (!shard) {
            if (QTest::qExec(test.get(), argc, argv) != 0)
                ++failures;
            continue;
        }
        // The functions of this shard, counted across the classes so that shards stay even.
        std::vector<QByteArray> chosen;
        for (const QByteArray& name : testFunctions(*test->metaObject()))
            if (position++ % shard->count == shard->index)
                chosen.push_back(name);
        if (chosen.empty())
            continue;
        std::vector<char*> arguments(argv, argv + argc);
        for (QByteArray& name : chosen)
            arguments.push_back(name.data());
        if (QTest::qExec(test.get(), int(arguments.size()), arguments.data()) != 0)
            ++failures;
    }
    return failures;
}
