// One weapon_hit_test call during a swing to the right, with 32 monsters
// whose sprite rectangles all meet the zone: either the first one's pixels
// touch the blade (hit) or nobody's do (miss, so every monster is scanned).
// Names: combat/weapon_hit/<hit|miss>; combat/sprite_overlap/<bitmap|rle>/<hit|miss>
// time one pixel test of the blade against the first monster, the tests' plain
// form drawn into bitmaps against the game's run-length one.
#include <allegro.h>

#include <benchmark/benchmark.h>

#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "world/sprites.h"
#include "support/overlap_reference.h"

namespace {

constexpr int DEPTH = 16;
constexpr int MONSTERS = 32;
constexpr int ZX0 = 46, ZX1 = 80, ZY0 = 0, ZY1 = 60;   // the hero's right zone

template <class Paint>
RLE_SPRITE* make_sprite(int w, int h, Paint paint) {
    BITMAP* b = create_bitmap_ex(DEPTH, w, h);
    clear_to_color(b, bitmap_mask_color(b));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int shade = paint(x, y);
            if (shade) putpixel(b, x, y, makecol_depth(DEPTH, shade, 255 - shade, 90));
        }
    RLE_SPRITE* s = get_rle_sprite(b);
    destroy_bitmap(b);
    return s;
}

// An 80 x 60 hero cell: head, body and legs over the box, a sword held out
// to the right with a hilt and a slanting blade.
RLE_SPRITE* hero_swing() {
    return make_sprite(80, 60, [](int x, int y) {
        int dx = x - 40, dy = y - 18;
        if (dx * dx + dy * dy < 36) return 200;                              // head
        if (x >= 35 && x < 46 && y >= 24 && y < 44) return 120;              // body
        if ((x == 37 || x == 38 || x == 43 || x == 44) && y >= 44 && y < 52) return 60;  // legs
        if (x >= 44 && x < 50 && y >= 30 && y < 38) return 180;              // hilt
        int blade_y = 34 - (x - 50) / 4;                                      // rises to the tip
        if (x >= 50 && x < 78 && y >= blade_y - 1 && y <= blade_y + 1) return 250;
        return 0;
    });
}

// A 60 x 60 monster cell: a round body with two eye holes and feet.
RLE_SPRITE* monster_body() {
    return make_sprite(60, 60, [](int x, int y) {
        int dx = x - 30, dy = y - 38;
        bool body = dx * dx * 196 + dy * dy * 256 < 196 * 256;   // 16 x 14 ellipse
        bool eye = (y >= 32 && y < 35) && ((x >= 24 && x < 27) || (x >= 33 && x < 36));
        bool feet = y >= 52 && y < 56 && ((x >= 20 && x < 26) || (x >= 34 && x < 40));
        return (body && !eye) || feet ? 140 : 0;
    });
}

struct Scene {
    RLE_SPRITE* hero;
    RLE_SPRITE* monster;
};

Scene& scene() {
    static Scene s = [] {
        Scene made{hero_swing(), monster_body()};
        player_frames[Attack * DIRECTIONS + Right] = made.hero;
        for (int row = 0; row < MONSTER_ROWS; ++row)
            for (int dir = 0; dir < DIRECTIONS; ++dir)
                monster_frames[row * DIRECTIONS + dir] = made.monster;
        return made;
    }();
    return s;
}

// Hero at (200, 200): the blade covers world x 212..244, y about 181..188.
// Hit: bodies centred on the blade. Miss: bodies just below it, their
// sprite rectangles still reaching well into the zone.
void place_monsters(bool touching) {
    scene();
    reset_entities();
    clear_floating_texts();
    Entity& h = entities[0];
    h.x = 200;
    h.y = 200;
    h.dir = Right;
    h.state = Attack;
    h.frame = 0;
    for (int k = 0; k < MONSTERS; ++k) {
        Entity& e = entities[1 + k];
        e = Entity{};
        e.x = (uint16_t)(214 + k % 8);
        e.y = (uint16_t)(touching ? 180 + k % 4 : 203 + k % 4);
        e.w = 12;
        e.h = 8;
        e.draw_dx = 20;
        e.draw_dy = 35;
        e.kind = Monster;
        MonsterStats* m = new_monster_stats(0);
        m->hp = 1000;
        e.data = m;
        hit_recovery[1 + k] = HIT_RECOVERY_IDLE;
    }
    monster_count = MONSTERS;
    recount_entities();
}

void weapon_hit(benchmark::State& state, bool touching) {
    place_monsters(touching);
    if (weapon_hit_test(ZX0, ZX1, ZY0, ZY1) != touching) {
        state.SkipWithError("scene does not give the intended answer");
        return;
    }
    entities[1].state = Stand;
    clear_floating_texts();
    for (auto _ : state) {
        benchmark::DoNotOptimize(weapon_hit_test(ZX0, ZX1, ZY0, ZY1));
        if (touching) {
            // Undo the hit so every call strikes the same monster: one
            // state byte and one floating-text node.
            entities[1].state = Stand;
            pop_floating_text();
        }
    }
    reset_entities();
}

using Overlap = bool (*)(const RLE_SPRITE*, int, int, const RLE_SPRITE*, int, int, int, int, int, int);

void one_overlap(benchmark::State& state, Overlap overlap, bool touching) {
    place_monsters(touching);
    const Entity& h = entities[0];
    const Entity& m = entities[1];
    const int hx = h.x - h.draw_dx, hy = h.y - h.draw_dy, mx = m.x - m.draw_dx, my = m.y - m.draw_dy;
    const Scene& s = scene();
    if (overlap(s.hero, hx, hy, s.monster, mx, my, ZX0, ZX1, ZY0, ZY1) != touching) {
        state.SkipWithError("scene does not give the intended answer");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(overlap(s.hero, hx, hy, s.monster, mx, my, ZX0, ZX1, ZY0, ZY1));
    reset_entities();
}

const bool registered = [] {
    benchmark::RegisterBenchmark("combat/weapon_hit/hit", weapon_hit, true);
    benchmark::RegisterBenchmark("combat/weapon_hit/miss", weapon_hit, false);
    benchmark::RegisterBenchmark("combat/sprite_overlap/bitmap/hit", one_overlap, sprite_overlap_by_pictures, true);
    benchmark::RegisterBenchmark("combat/sprite_overlap/bitmap/miss", one_overlap, sprite_overlap_by_pictures, false);
    benchmark::RegisterBenchmark("combat/sprite_overlap/rle/hit", one_overlap, sprite_overlap, true);
    benchmark::RegisterBenchmark("combat/sprite_overlap/rle/miss", one_overlap, sprite_overlap, false);
    return true;
}();

}  // namespace
