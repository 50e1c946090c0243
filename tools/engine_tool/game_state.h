// The game's state as JSON, for the runner's --state and --trace.
#pragma once

#include <string>

// `pretty` adds line breaks between the top-level fields.
std::string game_state_json(long pass, bool pretty);
