/*
 * Turns the running game's globals into one JSON object. The helpers each return a finished piece
 * of JSON for the hero, the entities, the floating texts and the store, and game_state_json sets
 * these behind the fields of the state table. The key order is fixed by the order of the calls,
 * which keeps two runs comparable as text.
 */
#include <allegro.h>

#include "core/game_state.h"

#include <string>

#include "base/json_text.h"
#include "base/state.h"
#include "entities/entity.h"
#include "entities/quest_rules.h"
#include "platform/i_system.h"

namespace {

// Grows an object's text field by field: the first key opens the brace, later ones put a comma
// before themselves. Calling num("x", 3), num("y", 4) and done() gives {"x":3,"y":4}. A key must
// be followed by exactly one value, which num, str and raw see to.
struct Obj {
    std::string s;
    bool first = true;
    void key(const char* k) {
        s += first ? "{" : ",";
        first = false;
        s += json_string(k);
        s += ":";
    }
    void num(const char* k, long long v) { key(k); s += std::to_string(v); }
    void str(const char* k, const char* v) { key(k); s += json_string(v); }
    // The value goes in as it stands, so it must already be complete JSON.
    void raw(const char* k, const std::string& v) { key(k); s += v; }
    // The closing brace goes on the returned copy only; an object without keys never got its
    // opening one.
    std::string done() { return first ? "{}" : s + "}"; }
};

std::string hero_json() {
    const Entity& h = hero();
    const PlayerStats* p = player_stats(h);
    Obj o;
    o.num("x", h.x); o.num("y", h.y); o.num("w", h.w); o.num("h", h.h);
    o.num("dir", h.dir); o.num("state", h.state); o.num("frame", h.frame);
    // Without stats the object ends after the position and animation fields.
    if (p) {
        o.num("hp", p->hp); o.num("mp", p->mp); o.num("max_hp", p->max_hp); o.num("max_mp", p->max_mp);
        o.num("attack", p->attack); o.num("defence", p->defence);
        o.num("weapon_gauge", p->weapon_gauge); o.num("magic_gauge", p->magic_gauge);
        o.num("level", p->level); o.num("exp", p->exp); o.num("next_level_exp", p->next_level_exp);
        o.num("gold", p->gold);
        std::string items = "[";
        // Stops at the first empty slot, so the filled slots must come first. Two of item 7 and
        // one of item 9 read [[7,2],[9,1]].
        for (int i = 0; i < INVENTORY_SLOTS && p->item_counts[i]; ++i) {
            if (i) items += ",";
            items += "[" + std::to_string(p->item_ids[i]) + "," + std::to_string(p->item_counts[i]) + "]";
        }
        o.raw("items", items + "]");
    }
    return o.done();
}

std::string entities_json() {
    std::string out = "[";
    for (int i = 0; i < entity_count; ++i) {
        const Entity& e = entities[i];
        Obj o;
        o.num("slot", i); o.num("kind", e.kind); o.num("x", e.x); o.num("y", e.y);
        o.num("dir", e.dir); o.num("state", e.state); o.num("frame", e.frame);
        o.num("hit_recovery", hit_recovery[i]);
        // The kind decides what data points to, so it is tested before either accessor is used,
        // and null data falls through to sprite 0.
        if (e.kind == Character && e.data) {
            o.num("sprite", npc_info(e)->sprite);
            o.str("text_file", npc_info(e)->text_file);
        } else if (e.kind == Monster && e.data) {
            const MonsterStats* m = monster_stats(e);
            o.num("sprite", m->sprite); o.num("hp", m->hp); o.num("max_hp", m->max_hp);
        } else {
            o.num("sprite", 0);
        }
        if (i) out += ",";
        out += o.done();
    }
    return out + "]";
}

// Names stand in for the sheet pointers, whose values could differ from run to run. The null test
// comes first, or a missing sheet would match a global that is null as well.
const char* sheet_name(const FloatingText* f) {
    if (!f->sheet) return "none";
    if (f->owns_sheet) return "banner";
    if (f->sheet == magic_sheet) return "magic";
    if (f->sheet == skeleton_bitmap) return "skeleton";
    return "other";
}

std::string floating_json() {
    std::string out = "[";
    for (const FloatingText* f = floating_texts; f; f = f->next) {
        Obj o;
        o.num("x", f->x); o.num("y", f->y); o.num("frames", f->frames); o.num("tick", f->tick);
        o.str("text", f->text); o.num("colour", f->colour); o.str("sheet", sheet_name(f));
        // A list has no index to test; only the opening bracket is there before the first item.
        if (out.size() > 1) out += ",";
        out += o.done();
    }
    return out + "]";
}

std::string store_json() {
    // The lists stop at the arrays' capacity, while "count" below still reports store_count
    // itself.
    int n = store_count < STORE_CAPACITY ? store_count : STORE_CAPACITY;
    std::string items = "[", prices = "[";
    for (int i = 0; i < n; ++i) {
        if (i) { items += ","; prices += ","; }
        items += std::to_string(store_items[i]);
        prices += std::to_string(store_prices[i]);
    }
    Obj o;
    o.num("count", store_count);
    o.raw("items", items + "]");
    o.raw("prices", prices + "]");
    return o.done();
}

}  // namespace

std::string game_state_json(long pass, bool pretty) {
    Obj o;
    o.num("pass", pass);
    o.num("time", (long long)i_virtual_time());
    for (size_t i = 0; i < state_field_count; ++i) {
        const StateField& f = state_fields[i];
        // Fields without a report name stay out of the JSON; for the others that name is the key.
        if (!f.report) continue;
        if (f.text) o.str(f.report, (const char*)f.at);
        else o.num(f.report, state_field_number(f));
    }
    o.raw("hero", hero_json());
    o.raw("entities", entities_json());
    o.raw("floating_texts", floating_json());
    o.raw("store", store_json());
    // Shown only while paused: a run that never pauses reads as before.
    if (pause_page != PauseOff) o.num("pause", pause_page);
    // Only a quest with rules of its own shows them: without a Quest.ini
    // the state is the one it always was.
    if (quest_rules.present) {
        Obj r;
        r.num("hurt_grace", hurt_grace);
        r.num("play_passes", play_passes);
        r.num("finished", quest_finished ? 1 : 0);
        o.raw("rules", r.done());
    }
    std::string s = o.done();
    if (!pretty) return s;
    // One top-level field a line keeps diffs of two runs readable.
    std::string out;
    // Depth 1 is the outermost object. In {"pass":1,"hero":{"x":2,"y":3}} the comma after 1 gets a
    // line break, and the one after 2, at depth 2, does not.
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        out += c;
        if (c == '"' && (i == 0 || s[i - 1] != '\\')) in_string = !in_string;
        if (in_string) continue;
        if (c == '{' || c == '[') ++depth;
        else if (c == '}' || c == ']') --depth;
        else if (c == ',' && depth == 1) out += "\n ";
    }
    return out;
}
