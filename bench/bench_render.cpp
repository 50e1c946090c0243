// A whole frame (compose + present) on a busy view against one plain blit of
// the view, and the output stage of modes 0 and 1 on their own.
// Names: render/frame/<depth>, render/present/mode<n>, render/blit.
// Items per second are frames per second.
#include <allegro.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "platform/i_system.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "core/timers.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "output/output.h"
#include "render/render.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/sprites.h"
#include "world/tileset.h"

namespace {

// A linear congruential generator that wraps at 32 bits. Each user starts it from a fixed seed, so
// every BusyView built in a run gets the same tiles, map and positions. The argument of below must
// be positive.
struct Lcg {
    uint32_t s;
    int below(int n) {
        s = s * 1664525u + 1013904223u;
        // The low 8 bits are dropped because they repeat with short periods in a generator of this
        // kind. From seed 7 the first state is 1025555898, shifted 4006077, so below(16) gives 13.
        return int((s >> 8) % uint32_t(n));
    }
};

// Everything a frame reads, built at one colour depth and torn down after.
class BusyView {
public:
    // The order matters. The old depth is read before it is changed, and the new one is set before
    // any create_bitmap or makecol, which both follow the current depth. make_tiles reads the mask
    // colour from back_buffer, and make_floating_texts uses the skeleton_bitmap that
    // make_fixed_bitmaps creates.
    explicit BusyView(int depth) : old_depth_(get_color_depth()) {
        set_color_depth(depth);
        // The last argument is the alpha for Allegro's translucent drawing: 122 of 255 weighs the
        // drawn pixel at a little under half.
        set_trans_blender(122, 122, 122, 122);
        i_open_display(depth, 1, 320, 240);
        back_buffer = keep(create_bitmap(352, 272));
        filter_buffer = keep(create_bitmap(640, 480));
        make_tiles();
        make_map();
        make_sprites();
        make_entities();
        make_fixed_bitmaps();
        make_floating_texts();
        set_menu(MenuWalking);
        filter_mode = 0;
        float_tick = 0;             // nodes keep their age: every frame alike
        camera_x = 40;              // sub-tile offsets: 21 x 18 tiles drawn
        camera_y = 24;
    }

    // References go before the things they refer to. The floating texts were given bitmaps owned
    // here, and the global tables point at sprites owned here, so both are cleared before anything
    // is destroyed. The colour depth is put back last.
    ~BusyView() {
        clear_floating_texts();
        for (RLE_SPRITE*& s : tile_sprites) s = nullptr;
        for (RLE_SPRITE*& s : player_frames) s = nullptr;
        for (RLE_SPRITE*& s : npc_frames) s = nullptr;
        for (RLE_SPRITE*& s : monster_frames) s = nullptr;
        for (BITMAP** b : fixed_) *b = nullptr;
        back_buffer = filter_buffer = nullptr;
        // The tables only borrowed these sprites. Each was recorded once, in rle_from, so each is
        // destroyed once.
        for (RLE_SPRITE* s : sprites_) destroy_rle_sprite(s);
        for (BITMAP* b : bitmaps_) destroy_bitmap(b);
        // The entities' data pointers lead into this object's members and would dangle once it is
        // gone.
        for (Entity& e : entities) e = Entity{};
        entity_count = 0;
        map_width = map_height = 0;
        i_close();
        set_color_depth(old_depth_);
    }

private:
    // Hands the bitmap over to this object, which destroys it in the destructor. Returning the
    // pointer lets the call wrap create_bitmap.
    BITMAP* keep(BITMAP* b) {
        bitmaps_.push_back(b);
        return b;
    }

    // get_rle_sprite copies the pixels, so the bitmap still belongs to the caller, which may draw
    // over it or destroy it at once. Only the sprite is owned here.
    RLE_SPRITE* rle_from(BITMAP* b) {
        RLE_SPRITE* s = get_rle_sprite(b);
        sprites_.push_back(s);
        return s;
    }

    void make_tiles() {
        const int mask = bitmap_mask_color(back_buffer);
        BITMAP* work = create_bitmap(16, 16);
        Lcg r{7};
        for (int t = 0; t < TILE_COUNT; ++t) {
            // Every tile first gets an opaque speckled ground. The two ranges below then wipe it
            // to the mask colour and draw one shape, so the rest of those tiles is transparent.
            clear_to_color(work, makecol(60 + t % 90, 120 + t % 70, 40 + t % 50));
            for (int i = 0; i < 12; ++i)
                putpixel(work, r.below(16), r.below(16), makecol(r.below(256), 140, 60));
            if (t >= 200 && t < 300) {          // middle layer: bushes and posts
                clear_to_color(work, mask);
                // The radius runs from 3 to 7, so the disc stays inside the 16 x 16 tile: tile 204
                // gets radius 7 and reaches from 1 to 15.
                circlefill(work, 8, 8, 3 + t % 5, makecol(30, 100 + t % 100, 30));
            } else if (t >= 400 && t < 460) {   // top layer: treetops and roofs
                clear_to_color(work, mask);
                // The block covers the top 5 to 12 rows: tile 407 gives 4 + 7 = 11, so rows 0 to
                // 11 are filled.
                rectfill(work, 0, 0, 15, 4 + t % 8, makecol(120, 60 + t % 60, 40));
            }
            tile_sprites[t] = rle_from(work);
        }
        destroy_bitmap(work);
    }

    void make_map() {
        // 40 x 30 tiles of 16 pixels make 640 x 480, so the 320 x 240 view at camera (40, 24) lies
        // wholly inside the map.
        map_width = 40;
        map_height = 30;
        Lcg r{11};
        for (int x = 0; x < map_width; ++x)
            for (int y = 0; y < map_height; ++y) {
                MapCell& c = map_cells[x][y];
                // The numbers must agree with the ranges in make_tiles: 1 to 99 are opaque ground,
                // 200 to 299 the discs, 400 to 459 the blocks. A changed range there would leave a
                // layer opaque and hide what lies below it.
                c.layer[0] = (uint16_t)(1 + r.below(99));
                c.layer[1] = (uint16_t)(200 + r.below(100));
                // A quarter of the top layer is translucent water.
                c.layer[2] = (uint16_t)(r.below(4) == 0 ? 560 + r.below(10) : 400 + r.below(60));
            }
    }

    // The ellipse leaves a transparent margin. An 80 x 60 cell has its centre at (40, 30) with
    // radii 26 and 28, so it fills rows 2 to 58.
    RLE_SPRITE* figure(int w, int h, int colour) {
        BITMAP* b = create_bitmap(w, h);
        clear_to_color(b, bitmap_mask_color(b));
        ellipsefill(b, w / 2, h / 2, w / 3, h / 2 - 2, colour);
        ellipse(b, w / 2, h / 2, w / 3, h / 2 - 2, makecol(0, 0, 0));
        RLE_SPRITE* s = rle_from(b);
        destroy_bitmap(b);
        return s;
    }

    void make_sprites() {
        // Each table entry gets a sprite of its own, its colour shifted by the index, rather than
        // sharing one picture.
        for (int i = 0; i < PLAYER_ROWS * DIRECTIONS; ++i)
            player_frames[i] = figure(80, 60, makecol(200, 180, 40 + i));
        for (int i = 0; i < NPC_ROWS * DIRECTIONS; ++i)
            npc_frames[i] = figure(25, 40, makecol(40 + i, 80, 200));
        for (int i = 0; i < MONSTER_KINDS * MONSTER_ROWS * DIRECTIONS; ++i)
            monster_frames[i] = figure(60, 60, makecol(180, 40 + i, 60));
    }

    void make_entities() {
        Lcg r{23};
        for (Entity& e : entities) e = Entity{};
        // Positions start at the camera's corner, so every anchor falls inside the view: x is 40
        // to 339 of 40 to 359, y is 24 to 253 of 24 to 263. Only the listed fields are set; the
        // others keep the defaults from the reset above. The data pointer is borrowed.
        auto place = [&](int slot, uint8_t kind, void* data, int dx, int dy) {
            Entity& e = entities[slot];
            e.x = (uint16_t)(40 + r.below(300));
            e.y = (uint16_t)(24 + r.below(230));
            e.w = 16;
            e.h = 16;
            e.draw_dx = (uint8_t)dx;
            e.draw_dy = (uint8_t)dy;
            e.dir = (uint8_t)r.below(4);
            e.kind = kind;
            e.data = data;
        };
        hero_ = PlayerStats{};
        hero_.hp = 1234; hero_.max_hp = 1500; hero_.mp = 56; hero_.max_mp = 80;
        hero_.weapon_gauge = 3; hero_.magic_gauge = 2; hero_.gold = 999;
        place(0, Hero, &hero_, 32, 44);
        for (int i = 0; i < 15; ++i) {
            npcs_[i] = NpcInfo{};
            npcs_[i].sprite = (uint8_t)(i % 10);
            place(1 + i, Character, &npcs_[i], 4, 24);
        }
        for (int i = 0; i < 16; ++i) {
            monsters_[i] = MonsterStats{};
            monsters_[i].sprite = (uint8_t)(i % MONSTER_KINDS);
            place(16 + i, Monster, &monsters_[i], 22, 44);
            // Odd monsters walk and even ones stand, with frames cycling through 0 to 3: number 5
            // walks on frame 1.
            entities[16 + i].state = (uint8_t)(i % 2 ? Walk : Stand);
            entities[16 + i].frame = (uint8_t)(i % 4);
        }
        // Slot 0 is the hero, 1 to 15 the characters and 16 to 31 the monsters, 32 in all. The
        // target is the first monster.
        entity_count = 32;
        player_index = 0;
        target_index = 16;
    }

    // Fills a global bitmap pointer and remembers its address, so the destructor can null every
    // such global in one loop. The bitmap itself is owned through keep.
    BITMAP* picture(BITMAP** slot, int w, int h, int colour) {
        BITMAP* b = keep(create_bitmap(w, h));
        clear_to_color(b, colour);
        rect(b, 0, 0, w - 1, h - 1, makecol(255, 255, 255));
        *slot = b;
        fixed_.push_back(slot);
        return b;
    }

    void make_fixed_bitmaps() {
        picture(&portrait_bitmap, 16, 16, makecol(200, 150, 120));
        // Magenta is Allegro's mask colour at these depths, so masked drawing of this picture
        // shows only its white border.
        picture(&portrait_frame_bitmap, 16, 16, makecol(255, 0, 255));
        picture(&shadow_bitmap, 12, 6, makecol(20, 20, 20));
        picture(&big_font_bitmap, 256, 96, makecol(250, 250, 250));
        picture(&skeleton_bitmap, 40, 400, makecol(220, 220, 200));
        picture(&small_font_bitmap, 88, 8, makecol(250, 250, 250));
        picture(&red_small_font_bitmap, 88, 24, makecol(250, 40, 40));
        picture(&hand_bitmap, 16, 16, makecol(250, 200, 150));
        picture(&energy_bar_bitmap, 22, 35, makecol(40, 200, 40));
        picture(&selection_bitmap, 24, 24, makecol(255, 0, 255));
        picture(&objects_bitmap, 48, 16, makecol(100, 100, 250));
    }

    void make_floating_texts() {
        // The sheet is 80 x 720, and the disc lies only in its top 60 rows, from 5 to 55. The rest
        // stays in the mask colour.
        BITMAP* magic = keep(create_bitmap(80, 12 * 60));
        clear_to_color(magic, makecol(255, 0, 255));
        circlefill(magic, 40, 30, 25, makecol(120, 200, 255));
        // The texts run diagonally across the map from (80, 100) to (280, 200), and each of the
        // last argument's values 0, 1 and 2 is used twice.
        for (int i = 0; i < 6; ++i)
            add_floating_text(nullptr, 80 + 40 * i, 100 + 20 * i, 20, "123", (uint8_t)(i % 3));
        add_floating_text(magic, 200, 150, 12, "", 0);
        add_floating_text(skeleton_bitmap, 120, 200, 10, "", 0);
    }

    int old_depth_;
    std::vector<RLE_SPRITE*> sprites_;
    std::vector<BITMAP*> bitmaps_;
    std::vector<BITMAP**> fixed_;
    // The entities point at these three members, so the object must stay where it was built for as
    // long as the scene is in use.
    PlayerStats hero_{};
    NpcInfo npcs_[15]{};
    MonsterStats monsters_[16]{};
};

// The view is built before the timed loop and torn down after it, so only draw_frame is measured.
// ClobberMemory makes the compiler treat the written pixels as read, so it cannot drop the writes.
void BM_frame(benchmark::State& state, int depth) {
    BusyView view(depth);
    for (auto _ : state) {
        draw_frame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The output stage alone, mode 0 at 320 x 240 and mode 1 at 640 x 480.
void BM_present(benchmark::State& state, int mode) {
    BusyView view(16);
    // The view is composed once, so the loop times nothing but the output stage.
    compose_frame();
    // BusyView opened a 320 x 240 display and set filter_mode to 0, so the display size and the
    // mode are both replaced after it is built.
    i_open_display(16, 1, mode ? 640 : 320, mode ? 480 : 240);
    filter_mode = (uint8_t)mode;
    for (auto _ : state) {
        present_frame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The floor a frame is measured against: one copy of the view.
void BM_blit(benchmark::State& state) {
    BusyView view(16);
    compose_frame();
    // The target is fetched once, outside the loop, so that looking it up is not part of the time.
    BITMAP* target = i_present_target();
    for (auto _ : state) {
        blit(back_buffer, target, 0, 0, 0, 0, 320, 240);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
// The value is of no interest; initialising it is what runs the registrations before main.
const bool registered = [] {
    for (int depth : {15, 16, 24, 32})
        benchmark::RegisterBenchmark(("render/frame/" + std::to_string(depth)).c_str(), BM_frame,
                                     depth)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("render/present/mode0", BM_present, 0)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("render/present/mode1", BM_present, 1)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("render/blit", BM_blit)->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
