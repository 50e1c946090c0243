// Inside the platform seam: the recording being written and the one being
// replayed. The public calls of i_system.cpp hand each outermost answer to
// rec_write while recording, and take it from replay_take while replaying.
#pragma once

#include <cstdint>

#include "base/recording.h"

extern bool rec_on;
extern bool replay_on;

// Writes an event; a waiting call's event takes the timer firings
// delivered since the last one.
void rec_write(RecEvent& e);
void rec_count_firings(int index, uint32_t count);
void rec_flush();

// The next recorded event when it answers the call `asked` (tag and the
// fields that name the question: a scancode, a pause's length, a display's
// size). Its timer firings are delivered before it returns. False once the
// replay has stopped: the game asked something else, or the recording ran
// out; the caller then answers as at the end of a run (Escape held, nothing
// else).
bool replay_take(const RecEvent& asked, RecEvent& answer);
void replay_pass(long pass, uint32_t checksum);
bool replay_stopped();
// The tag of the next recorded event, without taking it (0 when there is
// none): the End next means the recorded run ended there.
uint8_t replay_next_tag();
bool replay_can_ask();
// The name of a screenshot replayed: where to write it, or "" for nowhere.
std::string replay_screenshot_path(const std::string& typed);
// i_exit during a replay: the tool's report, if it gave one.
void replay_exiting(int status);
