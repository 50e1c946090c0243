// Lint checks for traps a map can hold although every file in it is sound:
// arrivals that set off an
// event at once, texts that page badly, stores saved as text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "quest/lint.h"
#include "world/map_file.h"

// "cell (X, Y)", as findings name a map cell.
std::string lint_cell(int x, int y);

// The sides of a character (stored at x2, y2: twice its pixel position) from
// which no hero position on the 4-pixel grid can talk to it, as one message
// naming them and the nearest position that answers from every side; ""
// when every side answers.
std::string talk_reach_problem(uint16_t x2, uint16_t y2);

// Warp, Teleport and Door events whose arrival cell holds an event that goes off at once.
// `load` gives another map of the quest by name (null when unreadable).
void lint_map_traps(const std::string& rel, const MapFile& m,
                    const std::function<const MapFile*(const std::string&)>& load,
                    std::vector<LintFinding>& out);


// The text check on every text a character or sign of the maps names: its
// pages, and characters the big font draws nothing for.
void lint_texts(const std::string& dir, const std::map<std::string, MapFile>& maps,
                std::vector<LintFinding>& out);

// Names of the regular files below `root`/`prefix`, as paths relative to
// root (dot-names skipped, at most `depth` 8 folders down).
void list_files(const std::string& root, const std::string& prefix, std::vector<std::string>& out, int depth);

// Tiled sources (.tmx files under `root`): a map whose Tiled tileset shows
// another picture than the sheet the compiled map of the same name names.
void lint_tiled_sources(const std::string& root, const std::map<std::string, MapFile>& maps,
                        std::vector<LintFinding>& out);
