// engine-bench: every benchmark runs headless, like the tests.
#include <allegro.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/i_system.h"

#include <unistd.h>

namespace {

// The text is printed as it stands, so the benchmark names and the frame size in it must be kept
// in step by hand with the names registered in the bench files. The 76,800 is 320 x 240, the item
// count run_scale reports for one call.
const char* const HELP = R"(usage: engine-bench [--benchmark_filter=REGEX] [--benchmark_min_time=SECONDS]
                    [--benchmark_repetitions=N] [--benchmark_format=console|json|csv]
                    [--benchmark_out=FILE] [--benchmark_list_tests] [--help]

Times the engine's costly steps headless, on the demo quest and on made-up
pictures. The flags are the benchmark library's own:
  --benchmark_filter=REGEX       run only the benchmarks whose names match
                                 (e.g. 'scale/eagle', 'render/present')
  --benchmark_min_time=SECONDS   run each one at least this long (default 0.5)
  --benchmark_repetitions=N      repeat each N times and add mean, median and
                                 standard deviation rows
  --benchmark_format=FORMAT      console (default), json or csv
  --benchmark_out=FILE           also write the results to FILE
  --benchmark_list_tests         list the names and run nothing

The benchmarks:
  render/frame/<depth>        a whole frame (compose the view and present it)
                              on a busy view
  render/present/mode<n>      the output stage alone: NORMAL (0) copies the
                              320 x 240 view, DOUBLE SIZE (1) doubles it
  render/blit                 one plain copy of the view: the floor
  scale/<what>/<depth>/<image>  one 2x enlargement of the view: the game's
                              scalers against plain doubling, stretch_blit,
                              a frame-sized memcpy and the scalers' plain
                              restatements; <image> is demo (real frames of
                              the demo tour), game (a made-up game-like view)
                              or noise (random pixels)
  combat/...                  one weapon hit test during a swing, and one
                              pixel test of the blade against a monster

The figures: Time and CPU are the wall-clock and CPU time of one call;
Iterations is how many calls were timed; items_per_second is frames a
second for render/, view pixels a second for scale/ (76,800 to a frame).
Above them, build_type, cxx_flags
and compiler say how the engine was built: ratios against plain loops depend
on them (GCC vectorises a plain doubling loop at -O3, not at -O2).
)";

// The console report, without the benchmark library's note that the
// library itself was built without NDEBUG: that says nothing of the
// engine's build, whose type is printed with the figures. The note is
// replaced by one line that says whose build it is about.
class EngineReporter : public benchmark::ConsoleReporter {
public:
    // Colour is chosen only when standard output is a terminal, so a report sent to a file or pipe
    // holds no escape codes.
    EngineReporter() : ConsoleReporter(isatty(1) ? OO_Color : OO_None) {}
    // This replaces the base class's version without calling it, so it has to do that version's
    // setup too. Returning true lets the runs go ahead; false would make the library stop before
    // timing anything.
    bool ReportContext(const Context& context) override {
        // The library can only write the whole context to a stream, so it goes into a string first
        // and is then passed on line by line.
        std::ostringstream basic;
        PrintBasicContext(&basic, context);
        std::istringstream lines(basic.str());
        std::string line;
        bool library_debug = false;
        while (std::getline(lines, line)) {
            // The match is on the library's own wording. A line worded otherwise is passed on
            // unchanged, and the replacement note is then not printed.
            if (line.find("Library was built as DEBUG") != std::string::npos) {
                library_debug = true;
                continue;
            }
            GetErrorStream() << line << "\n";
        }
        if (library_debug)
            GetErrorStream() << "note: the benchmark library (not the engine) is a debug build; "
                                "its timing loop adds a little to each figure\n";
        // These three are the base class's own state: the width of the name column, whether the
        // column header is out, and the counters last shown. Without them the result rows would be
        // laid out from stale values.
        name_field_width_ = context.name_field_width;
        printed_header_ = false;
        prev_counters_.clear();
        return true;
    }
};

bool console_output(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0 && std::strcmp(argv[i] + 19, "console") != 0)
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is looked for before the library sees the arguments, because the library answers --help
    // itself with its own usage text and exits.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(HELP, stdout);
            return 0;
        }
    // This comes before any benchmark runs, since they create bitmaps and open displays.
    // demo_frames repeats it after its tour has shut the engine down.
    i_init_virtual();
    // Ratios between our code and plain loops depend on how it was built
    // (GCC vectorises a plain doubling loop at -O3 but not at -O2).
    benchmark::AddCustomContext("build_type", ENGINE_BUILD_TYPE);
    // Custom context entries are part of what PrintBasicContext writes, so they show up above the
    // figures in EngineReporter's report as well.
    benchmark::AddCustomContext("cxx_flags", ENGINE_CXX_FLAGS);
    benchmark::AddCustomContext("compiler", ENGINE_COMPILER);
    // The benchmarks are registered by this point: each bench file does it while initialising a
    // namespace-scope constant, before main starts.
    benchmark::Initialize(&argc, argv);
    // A mistyped flag ends the program with status 1 before anything is timed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (console_output(argc, argv)) {
        EngineReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
