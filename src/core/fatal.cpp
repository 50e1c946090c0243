#include "core/fatal.h"

#include <cstdio>
#include <string>

#include "core/i_system.h"

void fatal_alert(const char* l1, const char* l2, const char* l3, const char* button) {
    i_alert(l1, l2, l3, button);
    i_exit(1);
}

void fatal_data_error(const char* file, const char* what) {
    // The alert box is narrow: the file on one line, the fault on the next.
    fatal_alert("Cannot use file:", file, what, "Ok");
}
