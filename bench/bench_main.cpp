// engine-bench: every benchmark runs headless, like the tests.
#include <allegro.h>

#include <benchmark/benchmark.h>

#include "core/i_system.h"

int main(int argc, char** argv) {
    i_init_virtual();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
