/*
 * Keeps tile_sprites filled with the run-length sprites of one sheet and works out which animation
 * frame of a tile is due. Loading and reloading both read a picture and hand it to cut_tileset,
 * which replaces the old table; a load ends in a fatal message on failure, while a reload reports
 * through err. The offset functions only read the map cells, water_frame and the camera.
 */
#include <allegro.h>

#include "world/tileset.h"

#include <cstdio>
#include <string>

#include "platform/fatal.h"
#include "base/paths.h"
#include "base/picture.h"
#include "base/state.h"
#include "world/camera.h"
#include "world/map.h"

// Only the first frame of a group counts: 165 is animated, but a cell that stores one of its later
// frames, 175, 185 or 195, stands still.
bool tile_is_animated(int t) {
    return (t >= 160 && t <= 169) || (t >= 360 && t <= 369) || (t >= 560 && t <= 569);
}

void unload_tileset() {
    for (RLE_SPRITE*& s : tile_sprites) {
        if (s) destroy_rle_sprite(s);
        s = nullptr;
    }
}

void load_tileset(const char* name) {
    std::string shown = std::string("./Tilesets/") + name;
    char path[PATH_BUFFER_SIZE];
    if (!join_data_path(path, "./Tilesets/", name))
        fatal_data_error(shown.c_str(), name_problem(name, "tileset").c_str());
    std::string err;
    BITMAP* sheet = load_picture(path, &err);
    if (!sheet) {
        FILE* f = open_data_file(path, "rb");
        if (f) std::fclose(f);
        fatal_data_error(path, !f ? "is missing" : err.empty() ? "cannot be read" : err.c_str());
    }
    if (!cut_tileset(sheet)) fatal_alert("Not enough memory", "for the tileset", "", "Ok");
    destroy_bitmap(sheet);
}

bool reload_tileset(const char* name, std::string& err) {
    char path[PATH_BUFFER_SIZE];
    if (!join_data_path(path, "./Tilesets/", name)) {
        err = std::string("./Tilesets/") + name + ": " + name_problem(name, "tileset");
        return false;
    }
    std::string why;
    BITMAP* sheet = load_picture(path, &why);
    if (!sheet) {
        err = std::string(path) + ": " + (why.empty() ? "cannot be read" : why);
        return false;
    }
    // Checked before cutting, because cut_tileset drops the old tiles as soon as it has its work
    // bitmap.
    bool ok = sheet->w == TILESET_SHEET_W && sheet->h == TILESET_SHEET_H;
    if (!ok)
        err = std::string(path) + ": is " + std::to_string(sheet->w) + " x " + std::to_string(sheet->h) +
              ", a tileset is " + std::to_string(TILESET_SHEET_W) + " x " + std::to_string(TILESET_SHEET_H);
    else if (!(ok = cut_tileset(sheet)))
        err = std::string(path) + ": not enough memory for the tileset";
    destroy_bitmap(sheet);
    return ok;
}

bool cut_tileset(BITMAP* sheet, bool outside_clear) {
    BITMAP* work = create_bitmap(TILE_SIZE, TILE_SIZE);
    if (!work) return false;
    unload_tileset();
    // Squares outside a small sheet stay colour 0 (or the mask colour, for
    // a picture of the layers as an editor shows them).
    for (int r = 0; r < TILESET_ROWS; ++r)
        for (int c = 0; c < TILESET_COLUMNS; ++c) {
            // Cleared for every tile: blit clips at the sheet's edge and would otherwise leave
            // pixels of the previous tile.
            clear_to_color(work, outside_clear ? bitmap_mask_color(work) : 0);
            blit(sheet, work, TILE_SIZE * c, TILE_SIZE * r, 0, 0, TILE_SIZE, TILE_SIZE);
            tile_sprites[r * TILESET_COLUMNS + c] = get_rle_sprite(work);
        }
    destroy_bitmap(work);
    return true;
}

uint8_t cell_anim_offset(int col, int row, uint8_t layer) {
    if (col < 0 || row < 0 || col >= MAP_CAPACITY || row >= MAP_CAPACITY || layer > 2) return 0;
    // In phase 3 a stored 165 gets 30 added and shows tile 195.
    if (!tile_is_animated(map_cells[col][row].layer[layer])) return 0;
    // The timer keeps the phase in 0..3; the mask keeps the sum inside the table anyway.
    return (uint8_t)((water_frame & 3) * 10);
}

uint8_t tile_anim_offset(uint8_t view_col, uint8_t view_row, uint8_t layer) {
    // The camera counts pixels, so camera_x 40 shifts the view by two whole columns.
    return cell_anim_offset(view_col + camera_x / TILE_SIZE, view_row + camera_y / TILE_SIZE, layer);
}
