#pragma once

#include <benchmark/benchmark.h>

// A benchmark main that first makes the Qt application object the measured code needs (an event loop
// for resumed coroutines, image plug-ins). Use once per benchmark file: SOMVALE_BENCHMARK_MAIN(QGuiApplication)
#define SOMVALE_BENCHMARK_MAIN(Application)                                                                \
    int main(int argc, char** argv)                                                                        \
    {                                                                                                      \
        Application app(argc, argv);                                                                       \
        benchmark::Initialize(&argc, argv);                                                                \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                            \
            return 1;                                                                                      \
        benchmark::RunSpecifiedBenchmarks();                                                               \
        benchmark::Shutdown();                                                                             \
        return 0;                                                                                          \
    }
