// The saved game file (Save.dat) as plain data: its bytes, their checks and
// the record they hold. Nothing here touches the live world, so the game,
// the linter, engine-tool and the fuzzer read a save the same way.
//
// Layout, little-endian, 166 bytes in version 2 (161 in version 1):
//   0  char[4]  magic "ESAV"
//   4  u16      version (1)
//   6  char[80] map name, NUL-terminated, zero after the NUL
//  86  u16 x, u16 y (hero's box, world pixels), u8 dir
//  91  PlayerStats: u16 hp, mp, max_hp, max_mp, attack, defence;
//      u8 weapon_gauge, magic_gauge; u8 item_counts[20]; u8 item_ids[20];
//      u16 level, exp, next_level_exp, gold
// 153  u32      random generator state
// 157  u32      game passes played (version 2)
// 161  u8       passes of grace left, the hero cannot be hurt (version 2)
// 162  u32      CRC-32 of the bytes before it (157 in version 1)
// The game writes version 2 and still reads version 1, whose play time and
// grace read as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/player_files.h"
#include "entities/entity.h"

constexpr uint16_t SAVE_VERSION = 2;
constexpr size_t SAVE_FILE_BYTES = 166;       // the version written, and the longest
constexpr size_t SAVE_V1_FILE_BYTES = 161;

struct SaveRecord {
    char map[80];          // NUL-terminated, at most 79 characters
    uint16_t x, y;
    uint8_t dir;
    PlayerStats stats;
    uint32_t rng;
    uint32_t play_passes;   // 0 in a version 1 save
    uint8_t hurt_grace;
};

// Why a save was refused: a short reason for the banner (at most 15
// characters, so "Cannot load: " and it fit the banner's 28) and the whole
// story for stderr and the tools.
struct SaveProblem {
    std::string reason;
    std::string detail;
};

std::vector<uint8_t> encode_save(const SaveRecord& r);
// Every check that needs only the bytes: magic, version, size, checksum, the
// map name's form and the values' ranges. False with the problem otherwise.
bool decode_save(const uint8_t* data, size_t size, SaveRecord& out, SaveProblem& why);
// The checks against the saved map's size: the hero's box inside it.
bool save_fits_map(const SaveRecord& r, int map_width, int map_height, SaveProblem& why);
