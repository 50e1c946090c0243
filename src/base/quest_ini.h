// Quest.ini: a quest's own settings and the rules it switches on, read into
// a plain record. Without the file the record keeps its defaults, which are
// the game as it plays with no rules of its own. The game, the linter, the
// tools and the fuzzer all read the file through here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* QUEST_INI_NAME = "Quest.ini";
constexpr size_t QUEST_INI_MAX_BYTES = 64 * 1024;
constexpr size_t QUEST_ID_MAX = 32;
constexpr size_t QUEST_TEXT_MAX = 64;    // title, author, version

// A quest id names the player's folders: letters, digits, '-' and '_', at
// most QUEST_ID_MAX of them.
constexpr bool quest_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}
bool quest_id_valid(const std::string& id);

// [monster SET KIND]: one kind of one monster set; -1 takes [monsters]'s value.
struct MonsterKindRule {
    std::string set;
    int kind = 0;
    int touch_damage = -1;
    int gold = -1;
};

struct QuestSettings {
    bool present = false;              // read from a Quest.ini
    // [quest]
    std::string id;
    std::string title = "engine";
    std::string author;
    std::string version;
    std::string engine;                // the oldest engine that plays the quest
    // [hero]: starting values; hp and mp are also the maximums
    uint16_t hp = 999, mp = 999, attack = 10, defence = 0, gold = 10;
    // [level up]: added at each level gained
    uint16_t gain_max_hp = 0, gain_max_mp = 0, gain_attack = 0, gain_defence = 0;
    // [monsters]
    uint16_t touch_damage = 0;         // 0: a touch never hurts
    uint16_t kill_gold = 0;
    std::vector<MonsterKindRule> kinds;
    // [end]
    std::string end_map;               // entering it ends the quest; empty: no end
    std::string end_text;              // shown first, when given
};

// A problem with its line (0 when it is about the whole file).
struct QuestIniNote {
    int line = 0;
    std::string message;
};

// "Quest.ini: line 4: hp: '0' is not a number from 1 to 65535".
std::string quest_ini_message(const QuestIniNote& n);

// The settings from the text of a Quest.ini. False with the first error;
// unknown sections and keys are kept in `warnings` (when given) and
// otherwise ignored.
bool parse_quest_ini(const std::string& text, QuestSettings& out, QuestIniNote& error,
                     std::vector<QuestIniNote>* warnings = nullptr);

enum class QuestIniRead { Missing, Read, Failed };
// Reads the file at `path`: Missing (out keeps its defaults) when there is
// no such file, Failed with the error when it cannot be read or used.
QuestIniRead read_quest_ini(const char* path, QuestSettings& out, QuestIniNote& error,
                            std::vector<QuestIniNote>* warnings = nullptr);

// This engine's version ("0.1.0"), and whether a quest asking for `wanted`
// (two or three numbers joined by dots) plays on it.
const char* engine_version();
bool engine_plays(const std::string& wanted);
