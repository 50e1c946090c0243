// The game: no command-line arguments; everything comes from the data files
// of the working directory.
#include "platform/i_system.h"
#include "core/main_loop.h"
#include "core/record_play.h"
#include "core/startup.h"

int main() {
    start_up();
    run_main_loop();
    finish_recording_play();
    unload_assets();
    shut_down();
    return 0;
}
