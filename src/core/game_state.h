// The game's state as JSON: the runner's --state and --trace, and the
// final state a recording ends with.
#pragma once

#include <string>

// `pretty` adds line breaks between the top-level fields.
std::string game_state_json(long pass, bool pretty);
