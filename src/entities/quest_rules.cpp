/*
 * Applies a quest's optional rules to the running game, taking its numbers from quest_rules. A
 * pass counts play time, then either runs down the hurt grace or looks for a monster touching the
 * hero. A touch costs hp and starts a new grace, so damage comes at most once per grace. The
 * combat code calls in for a kill's gold and a level's gains.
 */
#include "entities/quest_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "world/map.h"

QuestSettings quest_rules;
uint8_t hurt_grace = 0;
uint32_t play_passes = 0;
bool quest_finished = false;

namespace {

constexpr uint8_t NUMBER_FRAMES = 20;

// A rule matches on both sprite number and monster set, as the same number can mean another
// monster in another set. The first match wins.
const MonsterKindRule* kind_rule(const MonsterStats* m) {
    if (!m) return nullptr;
    for (const MonsterKindRule& r : quest_rules.kinds)
        if (r.kind == m->sprite && r.set == monsterset_name) return &r;
    return nullptr;
}

// Boxes that overlap or share an edge; a shared corner alone is no touch.
bool touching(const Entity& a, const Entity& b) {
    // Steps that would overlap another box are refused, so contact is usually a shared edge: a
    // right side at 120 against a left side at 120 gives wide 0, and a positive high makes it a
    // touch.
    int wide = std::min(a.x + a.w, b.x + b.w) - std::max<int>(a.x, b.x);
    int high = std::min(a.y + a.h, b.y + b.h) - std::max<int>(a.y, b.y);
    return wide >= 0 && high >= 0 && (wide > 0 || high > 0);
}

// With touch damage 5, defence 3 and 2 hp left, the hit is 2 and the game is over. A hit fully
// absorbed by defence still shows 0 and starts the grace.
void touched_by(const Entity& monster) {
    PlayerStats* p = hero_stats();
    int damage = touch_damage_of(monster_stats(monster)) - (int)p->defence;
    if (damage < 0) damage = 0;
    p->hp = p->hp > damage ? (uint16_t)(p->hp - damage) : 0;
    show_number(hero(), damage);
    hurt_grace = GRACE_PASSES;
    if (p->hp == 0) set_menu(MenuGameOver);   // whatever menu was open closes
}

}  // namespace

PlayerStats* new_quest_hero() {
    const QuestSettings& q = quest_rules;
    PlayerStats* s = new_player_stats(q.hp, q.mp, q.attack, q.defence);
    s->gold = q.gold;
    return s;
}

// A negative value in the kind's rule means unset and falls back to the quest's general one; zero
// counts as set and makes that kind harmless.
int touch_damage_of(const MonsterStats* m) {
    const MonsterKindRule* r = kind_rule(m);
    return r && r->touch_damage >= 0 ? r->touch_damage : quest_rules.touch_damage;
}

int kill_gold_of(const MonsterStats* m) {
    const MonsterKindRule* r = kind_rule(m);
    return r && r->gold >= 0 ? r->gold : quest_rules.kill_gold;
}

bool touch_can_hurt() {
    if (quest_rules.touch_damage > 0) return true;
    for (const MonsterKindRule& r : quest_rules.kinds)
        if (r.touch_damage > 0) return true;
    return false;
}

void reset_quest_progress() {
    hurt_grace = 0;
    play_passes = 0;
    quest_finished = false;
}

void begin_hurt_grace() {
    if (touch_can_hurt()) hurt_grace = GRACE_PASSES;
}

// Tests one bit of the countdown, so the hero blinks two passes at a time: hidden at 15 and 14,
// shown at 13 and 12, and shown for good at 0.
bool hero_shown() { return (hurt_grace & 2) == 0; }

void quest_rules_pass() {
    if (menu_state == MenuGameOver || menu_state == MenuEnd) return;
    if (play_passes < 0xFFFFFFFFu) ++play_passes;
    // The pass that brings the grace to 0 returns too, so a grace of 15 covers 15 full passes.
    if (hurt_grace > 0) {
        --hurt_grace;
        return;
    }
    if (!touch_can_hurt() || !hero_stats()) return;
    const Entity& h = hero();
    for (int i = 0; i < entity_count; ++i) {
        const Entity& e = entities[i];
        if (e.kind != Monster || !e.data || e.state == Struck) continue;
        if (touch_damage_of(monster_stats(e)) <= 0 || !touching(h, e)) continue;
        // Only the first toucher in table order hurts; the grace it starts shields the hero from
        // the others.
        touched_by(e);
        return;
    }
}

// Reads the monster's record and position, so it has to run before remove_entity. The purse stops
// at 65535, though the text shows the full amount.
void give_kill_gold(const Entity& monster) {
    int gold = kill_gold_of(monster_stats(monster));
    PlayerStats* p = hero_stats();
    if (gold <= 0 || !p) return;
    p->gold = add_saturated(p->gold, (uint32_t)gold);
    char text[12];
    std::snprintf(text, sizeof text, "+%d", gold);
    add_floating_text(nullptr, monster.x + 16, monster.y, NUMBER_FRAMES, text, GOLD_COLOUR);
}

// Only the maximums rise; current hp and mp stay as they were, so a level does not heal.
void apply_level_gains(PlayerStats* p) {
    const QuestSettings& q = quest_rules;
    p->max_hp = add_saturated(p->max_hp, q.gain_max_hp);
    p->max_mp = add_saturated(p->max_mp, q.gain_max_mp);
    p->attack = add_saturated(p->attack, q.gain_attack);
    p->defence = add_saturated(p->defence, q.gain_defence);
}

// False once the end screen or game over is showing, so the end is not reported again while the
// hero stands on that map.
bool quest_end_reached() {
    if (quest_rules.end_map.empty() || menu_state == MenuEnd || menu_state == MenuGameOver) return false;
    return quest_rules.end_map == current_map_name;
}
