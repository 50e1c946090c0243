// The quest linter: every problem of a quest folder that the game would
// meet, found before a player meets it.
#pragma once

#include <string>
#include <vector>

enum LintSeverity { LintError, LintWarning };

struct LintFinding {
    LintSeverity severity;
    std::string file;      // relative to the quest folder
    std::string place;     // cell, event, record or byte offset; may be empty
    std::string message;
};

// Checks the quest in `dir`. Needs the virtual platform (pictures are read).
// Tiled sources are looked for under `dir`, and under `sources` when given.
std::vector<LintFinding> lint_quest(const std::string& dir, const std::string& sources = "");

std::string lint_text(const std::vector<LintFinding>& findings);
std::string lint_json(const std::vector<LintFinding>& findings);
