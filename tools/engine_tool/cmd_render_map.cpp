// engine-tool render-map: the whole map in one picture, as the game draws it.
#include <allegro.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/i_system.h"
#include "base/picture.h"
#include "base/png_support.h"
#include "core/startup.h"
#include "entities/entity.h"
#include "render/render.h"
#include "tools/engine_tool/commands.h"
#include "tools/engine_tool/file_paths.h"
#include "world/map.h"
#include "world/sprites.h"
#include "world/tileset.h"

namespace {

// Loads one map of a quest into the game's shared world state and saves the whole of it as a
// picture. cmd_render_map enters the quest folder, empties the world, loads the map and releases
// everything again after drawing. write_map_picture draws whatever map is loaded at that moment,
// so the map command uses it too; it needs map and tiles in place before the call.
const char* usage_text =
    "usage: engine-tool render-map [--quest DIR] [--no-entities] MAP OUT.png|OUT.bmp\n"
    "\n"
    "Draws the map Maps/MAP of the quest in DIR (default: the current folder) in\n"
    "one picture: the three layers with the characters and monsters in depth\n"
    "order, as the game draws them (--no-entities: the layers alone).\n";

}  // namespace

int write_map_picture(const char* tool, const std::string& out, bool with_entities, MapLook look) {
    // A tile is 16 pixels, so a map of 20 x 15 gives 320 x 240. An empty map still gets a side of
    // 1, so the bitmap has a size to be created with.
    BITMAP* picture = create_bitmap(map_width * 16 > 0 ? map_width * 16 : 1, map_height * 16 > 0 ? map_height * 16 : 1);
    if (!picture) {
        std::fprintf(stderr, "engine-tool %s: not enough memory\n", tool);
        return 1;
    }
    compose_map_picture(picture, with_entities, look);
    int status = 0;
    std::string why;
    if (!save_picture(out.c_str(), picture, &why)) {
        std::fprintf(stderr, "engine-tool %s: cannot write %s: %s\n", tool, out.c_str(), why.c_str());
        status = 1;
    }
    destroy_bitmap(picture);
    return status;
}

int cmd_render_map(int argc, char** argv) {
    std::string quest = ".", map, out;
    bool entities_too = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (a == "--quest" && i + 1 < argc) quest = argv[++i];
        else if (a == "--no-entities") entities_too = false;
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "engine-tool render-map: unknown option '%s'\n%s", a.c_str(), usage_text);
            return 2;
        } else if (map.empty()) map = a;
        else if (out.empty()) out = from_working_folder(a);
        else {
            std::fprintf(stderr, "engine-tool render-map: too many arguments\n%s", usage_text);
            return 2;
        }
    }
    if (map.empty() || out.empty()) {
        std::fputs(usage_text, stderr);
        return 2;
    }
    // The loading below uses paths inside the quest, such as ./Graphic/Shadow.bmp. OUT went
    // through from_working_folder while the arguments were read, before this changes the folder.
    if (chdir(quest.c_str()) != 0) {
        std::fprintf(stderr, "engine-tool render-map: cannot enter quest folder %s\n", quest.c_str());
        return 1;
    }
    i_init_virtual();
    set_color_depth(32);
    // Entities and world are emptied before load_map fills them; the other order would throw away
    // what was just loaded.
    reset_entities();
    clear_world();
    load_map(map.c_str());   // a missing or broken map or set ends here with its message
    shadow_bitmap = load_picture("./Graphic/Shadow.bmp");
    set_trans_blender(122, 122, 122, 122);
    const int status = write_map_picture("render-map", out, entities_too, MapLook::Game);
    // The shadow picture may be missing, so it can be null here. The shared pointer is cleared
    // afterwards so that it does not point at freed memory.
    if (shadow_bitmap) destroy_bitmap(shadow_bitmap);
    shadow_bitmap = nullptr;
    release_map_events();
    unload_tileset();
    unload_char_set();
    unload_monster_set();
    return status;
}
