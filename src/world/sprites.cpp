/*
 * Cuts picture sheets into the sprite tables the renderer reads, and answers lookups in them. A
 * sheet is found and loaded first, then handed to its cutter, which empties the old table, fills
 * it cell by cell through a scratch bitmap and destroys the sheet; the magic set instead keeps the
 * sheet whole. The load functions end the program when a sheet cannot be used, while
 * reload_sprite_set reports the fault and leaves the old set in place.
 */
#include <allegro.h>

#include "world/sprites.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/state.h"
#include "platform/fatal.h"
#include "base/paths.h"
#include "base/picture.h"

namespace {

constexpr int PLAYER_W = 80, PLAYER_H = 60;
constexpr int NPC_W = 25, NPC_H = 40;
constexpr int MONSTER_W = 60, MONSTER_H = 60;
constexpr int MONSTER_BLOCK_W = MONSTER_W * DIRECTIONS;   // one kind: 240 pixels
constexpr int PIECE_SIZE = 16;
constexpr int DIALOG_ROWS = 5, DIALOG_COLUMNS = 3;

// Slots are set to null as they are freed, so unloading twice does no harm and a cell the next
// sheet does not fill reads as no sprite.
template <size_t N>
void destroy_all(RLE_SPRITE* (&table)[N]) {
    for (RLE_SPRITE*& s : table) {
        if (s) destroy_rle_sprite(s);
        s = nullptr;
    }
}

// The sheet, or null with the file's name as shown and the fault.
BITMAP* find_sheet(const char* dir, const char* name, const char* kind, std::string& file, std::string& fault) {
    // Set before the path is built, so a refused name still has something to show in the message.
    file = std::string(dir) + (name ? name : "");
    char path[PATH_BUFFER_SIZE];
    if (!join_data_path(path, dir, name ? name : "")) {
        fault = name_problem(name, kind);
        return nullptr;
    }
    file = path;
    std::string why;
    BITMAP* sheet = load_picture(path, &why);
    if (sheet) return sheet;
    // The picture has already failed to load; opening the file again only tells a missing file
    // from an unreadable one.
    FILE* f = open_data_file(path, "rb");
    if (f) std::fclose(f);
    fault = !f ? "is missing" : why.empty() ? "cannot be read" : why;
    return nullptr;
}

// The loaded sheet, or the end of the program when it cannot be used.
// `missing` handles a sheet that is not there (the monster set has its own
// message); every other fault names the file and what is wrong.
BITMAP* load_sheet(const char* dir, const char* name, const char* kind,
                   void (*missing)(const char* path)) {
    std::string file, fault;
    BITMAP* sheet = find_sheet(dir, name, kind, file, fault);
    if (sheet) return sheet;
    if (missing) missing(file.c_str());
    fatal_data_error(file.c_str(), fault.c_str());
}

[[noreturn]] void missing_monster_set(const char* path) {
    fatal_alert("Cannot find file:", path, "as a monsterset", "Ok");
}

BITMAP* work_bitmap(int w, int h) {
    BITMAP* b = create_bitmap(w, h);
    if (!b) fatal_alert("Not enough memory", "for a sprite set", "", "Ok");
    return b;
}

// One cell: cleared to colour 0 first, so cells past the sheet's edge come
// out as squares of colour 0.
RLE_SPRITE* cut(BITMAP* sheet, BITMAP* work, int x, int y) {
    clear_bitmap(work);
    blit(sheet, work, x, y, 0, 0, work->w, work->h);
    // The RLE sprite is a copy of its own, which lets one work bitmap serve every cell of a set.
    return get_rle_sprite(work);
}

// Rows r 0..rows-1, columns c 0..cols-1 of work-sized cells into
// table[r * cols + c].
void cut_grid(BITMAP* sheet, BITMAP* work, int rows, int cols, RLE_SPRITE** table) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) table[r * cols + c] = cut(sheet, work, c * work->w, r * work->h);
}

}  // namespace

void unload_player_set() { destroy_all(player_frames); }
void unload_char_set() { destroy_all(npc_frames); }
void unload_monster_set() { destroy_all(monster_frames); }
void unload_dialog_set() { destroy_all(dialog_pieces); }

void unload_magic_set() {
    if (magic_sheet) destroy_bitmap(magic_sheet);
    magic_sheet = nullptr;
}

namespace {

void cut_player_set(BITMAP* sheet) {
    BITMAP* work = work_bitmap(PLAYER_W, PLAYER_H);
    // The old sprites must go before cutting, because cut_grid overwrites the table's pointers
    // without freeing them.
    unload_player_set();
    cut_grid(sheet, work, PLAYER_ROWS, DIRECTIONS, player_frames);
    destroy_bitmap(sheet);
    destroy_bitmap(work);
}

void cut_char_set(BITMAP* sheet) {
    BITMAP* work = work_bitmap(NPC_W, NPC_H);
    unload_char_set();
    // Only whole rows count: a sheet 330 pixels high gives 8 rows of 40. Table rows beyond them
    // stay null from the unload, whereas the player and dialog sets cut a fixed number of rows
    // whatever the sheet's size.
    const int rows = std::min(sheet->h / NPC_H, NPC_ROWS);
    cut_grid(sheet, work, rows, DIRECTIONS, npc_frames);
    destroy_bitmap(sheet);
    destroy_bitmap(work);
}

void cut_monster_set(BITMAP* sheet) {
    BITMAP* work = work_bitmap(MONSTER_W, MONSTER_H);
    unload_monster_set();
    // Kinds lie side by side in the sheet but one after another in the table. Kind 1, row 1,
    // column 3 is cut from x = 240 + 180 = 420, y = 60. A sheet 500 pixels wide holds 2 kinds, the
    // remainder being ignored.
    const int kinds = std::min(sheet->w / MONSTER_BLOCK_W, MONSTER_KINDS);
    for (int k = 0; k < kinds; ++k)
        for (int r = 0; r < MONSTER_ROWS; ++r)
            for (int c = 0; c < DIRECTIONS; ++c)
                monster_frames[(k * MONSTER_ROWS + r) * DIRECTIONS + c] =
                    cut(sheet, work, MONSTER_BLOCK_W * k + MONSTER_W * c, MONSTER_H * r);
    destroy_bitmap(work);
    destroy_bitmap(sheet);
}

void cut_dialog_set(BITMAP* sheet) {
    BITMAP* work = work_bitmap(PIECE_SIZE, PIECE_SIZE);
    unload_dialog_set();
    cut_grid(sheet, work, DIALOG_ROWS, DIALOG_COLUMNS, dialog_pieces);
    destroy_bitmap(sheet);
    destroy_bitmap(work);
}

// The magic set keeps its sheet.
void cut_magic_set(BITMAP* sheet) {
    // Frees the previous sheet before its pointer is replaced; the new one then belongs to
    // magic_sheet until the next unload.
    unload_magic_set();
    magic_sheet = sheet;
}

struct SetLoader {
    const char* dir;
    const char* kind;
    void (*cut)(BITMAP* sheet);   // takes the sheet
};

// Directories and kinds repeat those in the load functions below, so a change to one must be made
// in both.
const SetLoader SET_LOADERS[] = {
    {"./Playersets/", "player set", cut_player_set},
    {"./Charsets/", "character set", cut_char_set},
    {"./Monstersets/", "monster set", cut_monster_set},
    {"./Dialogsets/", "dialog set", cut_dialog_set},
    {"./Magicsets/", "magic set", cut_magic_set},
};

}  // namespace

void load_player_set(const char* name) { cut_player_set(load_sheet("./Playersets/", name, "player set", nullptr)); }
void load_char_set(const char* name) { cut_char_set(load_sheet("./Charsets/", name, "character set", nullptr)); }
void load_monster_set(const char* name) {
    cut_monster_set(load_sheet("./Monstersets/", name, "monster set", missing_monster_set));
}
void load_dialog_set(const char* name) { cut_dialog_set(load_sheet("./Dialogsets/", name, "dialog set", nullptr)); }
void load_magic_set(const char* name) { cut_magic_set(load_sheet("./Magicsets/", name, "magic set", nullptr)); }

bool reload_sprite_set(const char* folder, const char* name, std::string& err) {
    for (const SetLoader& s : SET_LOADERS) {
        // The folder comes bare, without "./" or the closing slash: "Charsets" matches
        // "./Charsets/".
        if (std::string("./") + folder + "/" != s.dir) continue;
        std::string file, fault;
        // Nothing is unloaded until the new sheet is in hand, so a false return leaves the current
        // sprites usable.
        BITMAP* sheet = find_sheet(s.dir, name, s.kind, file, fault);
        if (!sheet) {
            err = file + ": " + fault;
            return false;
        }
        s.cut(sheet);
        return true;
    }
    err = std::string(folder) + " holds no sprite set";
    return false;
}

// Null for a row or direction out of range, and also for a slot no sheet has filled, so callers
// must test the result.
RLE_SPRITE* player_sprite(int row, int dir) {
    if (row < 0 || row >= PLAYER_ROWS || dir < 0 || dir >= DIRECTIONS) return nullptr;
    return player_frames[row * DIRECTIONS + dir];
}

RLE_SPRITE* npc_sprite(int kind, int frame, int dir) {
    if (kind < 0 || frame < 0 || frame >= 4 || dir < 0 || dir >= DIRECTIONS) return nullptr;
    // Each kind takes four rows, one a frame: kind 2, frame 3 is row 11. The row test below is
    // also what bounds kind from above.
    const int row = kind * 4 + frame;
    if (row >= NPC_ROWS) return nullptr;
    return npc_frames[row * DIRECTIONS + dir];
}

RLE_SPRITE* monster_sprite(int kind, int row, int dir) {
    if (kind < 0 || kind >= MONSTER_KINDS || row < 0 || row >= MONSTER_ROWS || dir < 0 ||
        dir >= DIRECTIONS)
        return nullptr;
    // Must match the index cut_monster_set writes to. A kind within range but beyond the sheet's
    // width gives null.
    return monster_frames[(kind * MONSTER_ROWS + row) * DIRECTIONS + dir];
}
