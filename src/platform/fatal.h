// Fatal problems: an alert box (and stderr), then exit status 1.
#pragma once

[[noreturn]] void fatal_alert(const char* l1, const char* l2, const char* l3,
                              const char* button);
// A data problem the game cannot go on with: names the file and the fault.
[[noreturn]] void fatal_data_error(const char* file, const char* what);
