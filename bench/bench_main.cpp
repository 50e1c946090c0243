// engine-bench: every benchmark runs headless, like the tests.
#include <allegro.h>

#include <benchmark/benchmark.h>

#include "platform/i_system.h"

int main(int argc, char** argv) {
    i_init_virtual();
    // Ratios between our code and plain loops depend on how it was built
    // (GCC vectorises a plain doubling loop at -O3 but not at -O2).
    benchmark::AddCustomContext("build_type", ENGINE_BUILD_TYPE);
    benchmark::AddCustomContext("cxx_flags", ENGINE_CXX_FLAGS);
    benchmark::AddCustomContext("compiler", ENGINE_COMPILER);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
