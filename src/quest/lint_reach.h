// What a player can reach: the hero's positions flooded from the start tile
// by the game's own step, event and talk rules, through every warp, teleport
// and door; what the flood never meets; figures that can never move; shops
// the hero's gold cannot buy from.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "quest/lint.h"
#include "world/map_file.h"

// Hero positions (top-left of its box, in pixels) the flood reached on one map.
struct ReachedMap {
    std::set<std::pair<int, int>> positions;
    std::set<size_t> events_fired;     // touch events set off, by record index
    std::set<size_t> events_read;      // signs and shops read from below
    std::set<size_t> characters;       // characters talked to, by record index
};

struct Reach {
    bool started = false;              // the start map and tile are sound
    std::map<std::string, ReachedMap> maps;
};

// Floods the quest in `dir` from its Engine.prj over `maps` (the readable
// maps by name). Uses the game's world: needs the virtual platform, and
// leaves the world cleared.
Reach flood_quest(const std::string& dir, const std::map<std::string, MapFile>& maps);

// The findings of reachability, events that hide each other, figures that
// cannot move and the shops' prices, for the quest in `dir`.
void lint_reach(const std::string& dir, const std::map<std::string, MapFile>& maps,
                std::vector<LintFinding>& out);
