#include "core/settings_menu.h"

void run_settings_menu() {}
