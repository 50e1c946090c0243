// libFuzzer target: Quest.ini. parse_quest_ini on arbitrary bytes either
// refuses them with a line inside the text and a message, or gives values
// inside their ranges and names that stay inside their folders; a refusal
// leaves the record as it was.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/quest_ini.h"

namespace {

// Aborting is what makes libFuzzer report the input as a crash and keep it; a plain return would
// count as a pass.
[[noreturn]] void finding(const char* why) {
    std::fprintf(stderr, "fuzz_quest_ini: %s\n", why);
    std::abort();
}

// Accepts bytes 0x20 to 0x7E, so a tab, a newline or any UTF-8 multibyte character fails; an empty
// string passes.
bool printable(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return s.size() <= QUEST_TEXT_MAX;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built from pointer and length, so NUL bytes in the input reach the parser instead of ending
    // the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    QuestSettings q;
    // A marker set before parsing: after a refusal it must still be here.
    q.hp = 4321;
    QuestIniNote error;
    std::vector<QuestIniNote> warnings;
    const bool taken = parse_quest_ini(text, q, error, &warnings);
    // One more than the newlines: "a\nb" has 2 lines, "a\n" also 2, and empty text 1.
    long lines = 1;
    for (char c : text) lines += c == '\n';
    for (const QuestIniNote& w : warnings)
        if (w.line < 1 || w.line > lines || w.message.empty()) finding("a warning without its line");
    if (!taken) {
        if (error.message.empty()) finding("a refusal without a message");
        if (error.line < 0 || error.line > lines) finding("a refusal naming a line the text does not have");
        if (q.hp != 4321) finding("a refusal changed the record");
        return 0;
    }
    if (!q.present) finding("a file taken is not marked present");
    if (q.hp == 0) finding("a hero with no hit points was taken");
    if (q.id.size() > QUEST_ID_MAX) finding("a long id was taken");
    // The unsigned type matters: isalnum is undefined for negative values other than EOF, which a
    // signed char could give.
    for (unsigned char c : q.id)
        if (!std::isalnum(c) && c != '-' && c != '_') finding("an id with an unsafe character was taken");
    if (!printable(q.title) || !printable(q.author) || !printable(q.version)) finding("unprintable text was taken");
    if (!q.engine.empty() && !engine_plays(q.engine)) finding("a newer engine was taken");
    if (!q.end_map.empty() && !name_is_safe(q.end_map.c_str())) finding("an unsafe end map was taken");
    if (!q.end_text.empty() && (q.end_map.empty() || !name_is_safe(q.end_text.c_str())))
        finding("an end text was taken without a map or with an unsafe name");
    for (const MonsterKindRule& r : q.kinds) {
        if (r.kind < 0 || r.kind > 3 || !name_is_safe(r.set.c_str())) finding("a bad monster section was taken");
        // Both values may be -1 or anything in the 16-bit range.
        if (r.touch_damage < -1 || r.touch_damage > 65535 || r.gold < -1 || r.gold > 65535)
            finding("a monster value out of range was taken");
    }
    return 0;
}
