// fixture-quest DIR: writes the tests' small complete quest into DIR, for
// the window tests and for trying the engine before a real quest exists.
#include <allegro.h>

#include <sys/stat.h>

#include <cstdio>

#include "platform/i_system.h"
#include "support/fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fixture-quest DIR\n");
        return 2;
    }
    mkdir(argv[1], 0755);
    i_init_virtual();
    set_color_depth(16);
    write_fixture_quest(argv[1]);
    return 0;
}
