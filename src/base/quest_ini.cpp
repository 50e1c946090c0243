/*
 * Parses the quest's settings with inih and checks each known value on its way in. parse_quest_ini
 * starts the parser, which pulls lines through next_line and hands each key to on_value; both
 * share one Lines, so a note can name the line it is about. on_value picks a setter by section and
 * key, and the setter stores the value or records the first error in Parse. The settings are
 * gathered in a local copy and reach the caller only when nothing failed. read_quest_ini adds the
 * file reading and tells a missing file from a bad one.
 */
#include "base/quest_ini.h"

#include <ini.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/file_read.h"
#include "base/paths.h"
#include "base/records.h"

namespace {

// Feeds the parser one line a call, so the handler knows the line it is on;
// a line longer than the parser's buffer is cut, and noted.
struct Lines {
    // Both point into the caller's text, which has to outlive the parse.
    const char* p;
    const char* end;
    int line = 0;
    int too_long = 0;   // the first line that was cut
};

// The parser's reader, called as fgets would be: one line into str, which holds num bytes, or null
// at the end. The newline is left out of the copy and put back, so a last line without one looks
// like the others.
char* next_line(char* str, int num, void* stream) {
    Lines& s = *static_cast<Lines*>(stream);
    if (s.p >= s.end) return nullptr;
    const char* nl = static_cast<const char*>(std::memchr(s.p, '\n', size_t(s.end - s.p)));
    const char* stop = nl ? nl : s.end;
    size_t len = size_t(stop - s.p);
    const size_t room = size_t(num) - 2;   // the newline and the NUL
    ++s.line;
    if (len > room) {
        if (!s.too_long) s.too_long = s.line;
        len = room;
    }
    std::memcpy(str, s.p, len);
    str[len] = '\n';
    str[len + 1] = '\0';
    // Goes past the whole line even when it was cut: the rest of a long line is dropped rather
    // than read as a line of its own, which keeps the count right.
    s.p = nl ? nl + 1 : s.end;
    return str;
}

struct Parse {
    Lines* lines;
    QuestSettings* out;
    // An empty message means no error so far.
    QuestIniNote error;
    std::vector<QuestIniNote>* warnings;
    std::vector<std::string> seen;   // "section\nkey" already given
    // Kept for the check after the parse, when the current line has moved on to the end of the
    // file.
    int end_text_line = 0;
    int end_map_line = 0;
};

// Only the first message is kept, so later errors do not hide the one to mend first. The 0 tells
// the parser that the line is bad.
int fail(Parse& p, std::string message) {
    if (p.error.message.empty()) p.error = {p.lines->line, std::move(message)};
    return 0;
}

// Returns 1, which the parser takes as success: a warning never refuses the file.
int warn(Parse& p, std::string message) {
    if (p.warnings) p.warnings->push_back({p.lines->line, std::move(message)});
    return 1;
}

// Digits only, so a sign, a space or "0x10" is refused. At most six characters keep strtol far
// from overflow: "065535" reads as 65535, while "0065535" is already too long.
bool number(const char* v, long lo, long hi, long& out) {
    if (!*v || std::strlen(v) > 6) return false;
    for (const char* c = v; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    out = std::strtol(v, nullptr, 10);
    return out >= lo && out <= hi;
}

// Every number of the file is 0 (or lo) to 65535, whatever field holds it.
template <class Field>
int set_number(Parse& p, const char* key, const char* v, long lo, Field& field) {
    long n;
    if (!number(v, lo, 65535, n))
        return fail(p, std::string(key) + ": '" + v + "' is not a number from " + std::to_string(lo) + " to 65535");
    // Reached only by a checked number: after a failure the field keeps what it held.
    field = Field(n);
    return 1;
}

// Printable ASCII: no control character can break the line or the file it
// is later put into, and every character has a glyph in the big font.
int set_text(Parse& p, const char* key, const char* v, std::string& field) {
    if (std::strlen(v) > QUEST_TEXT_MAX)
        return fail(p, std::string(key) + ": longer than " + std::to_string(QUEST_TEXT_MAX) + " characters");
    for (const unsigned char* c = (const unsigned char*)v; *c; ++c)
        if (*c < 0x20 || *c > 0x7E) return fail(p, std::string(key) + ": holds a character that is not printable ASCII");
    field = v;
    return 1;
}

int set_name(Parse& p, const char* key, const char* v, const char* kind, std::string& field) {
    std::string why = name_problem(v, kind);
    // The name has to fit a name field together with its NUL: 79 characters pass, 80 do not.
    if (why.empty() && std::strlen(v) >= NAME_FIELD_SIZE) why = "is longer than 79 characters";
    if (!why.empty()) return fail(p, std::string(key) + ": '" + v + "' " + why);
    field = v;
    return 1;
}

bool version_numbers(const std::string& s, long (&n)[3]) {
    n[0] = n[1] = n[2] = 0;
    int k = 0;
    size_t i = 0;
    while (true) {
        size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start || i - start > 5) return false;
        n[k++] = std::strtol(s.substr(start, i - start).c_str(), nullptr, 10);
        if (i == s.size()) return k >= 2;
        if (s[i] != '.' || k == 3) return false;
        ++i;
    }
}

// "monster Field.bmp 2": the set's name, a space, the kind.
bool monster_section(const std::string& section, std::string& set, int& kind) {
    const std::string head = "monster ";
    if (section.compare(0, head.size(), head) != 0) return false;
    // The last space parts the kind from the set, so a set's name may hold spaces: "monster Big
    // Field.bmp 2" gives "Big Field.bmp" and 2. In "monster 2" the last space is the head's own,
    // at 7, below the head's size of 8, and the section is refused.
    size_t space = section.rfind(' ');
    if (space < head.size()) return false;
    set = section.substr(head.size(), space - head.size());
    std::string k = section.substr(space + 1);
    if (k.size() != 1 || k[0] < '0' || k[0] >= '0' + MONSTER_KINDS) return false;
    kind = k[0] - '0';
    return !set.empty();
}

// Finds the rule of this set and kind, or adds one with -1 for both values, so several keys of a
// section fill one rule. The pointer leads into q.kinds and holds only until the next rule is
// added.
MonsterKindRule* kind_rule(QuestSettings& q, const std::string& set, int kind) {
    for (MonsterKindRule& r : q.kinds)
        if (r.set == set && r.kind == kind) return &r;
    q.kinds.push_back({set, kind, -1, -1});
    return &q.kinds.back();
}

// Called by the parser for each key with its section; returns 1 to accept the line and 0 to refuse
// it. A key that no branch returns for falls through to the warning at the end, so a new setting
// needs its line here.
int on_value(void* user, const char* section, const char* key, const char* v) {
    Parse& p = *static_cast<Parse*>(user);
    QuestSettings& q = *p.out;
    const std::string s = section;
    const std::string k = key;
    // A key given twice (or continued on an indented line) would leave one
    // of its values unused without a word.
    const std::string both = s + "\n" + k;
    for (const std::string& seen : p.seen)
        if (seen == both) return fail(p, k + ": given twice in [" + s + "]");
    p.seen.push_back(both);

    if (s == "quest") {
        if (k == "id") {
            if (!quest_id_valid(v))
                return fail(p, std::string("id: '") + v + "' is not 1 to 32 letters, digits, '-' or '_'");
            q.id = v;
            return 1;
        }
        if (k == "title") return set_text(p, key, v, q.title);
        if (k == "author") return set_text(p, key, v, q.author);
        if (k == "version") return set_text(p, key, v, q.version);
        if (k == "engine") {
            long n[3];
            // The shape is checked before engine_plays, which is false for a malformed version too
            // and would blame the engine's age.
            if (!version_numbers(v, n))
                return fail(p, std::string("engine: '") + v + "' is not a version such as 1.1");
            if (!engine_plays(v))
                return fail(p, std::string("engine: the quest needs engine ") + v + "; this is engine " + engine_version());
            q.engine = v;
            return 1;
        }
    } else if (s == "hero") {
        if (k == "hp") return set_number(p, key, v, 1, q.hp);
        if (k == "mp") return set_number(p, key, v, 0, q.mp);
        if (k == "attack") return set_number(p, key, v, 0, q.attack);
        if (k == "defence") return set_number(p, key, v, 0, q.defence);
        if (k == "gold") return set_number(p, key, v, 0, q.gold);
    } else if (s == "level up") {
        if (k == "max_hp") return set_number(p, key, v, 0, q.gain_max_hp);
        if (k == "max_mp") return set_number(p, key, v, 0, q.gain_max_mp);
        if (k == "attack") return set_number(p, key, v, 0, q.gain_attack);
        if (k == "defence") return set_number(p, key, v, 0, q.gain_defence);
    } else if (s == "monsters") {
        if (k == "touch_damage") return set_number(p, key, v, 0, q.touch_damage);
        if (k == "gold") return set_number(p, key, v, 0, q.kill_gold);
    } else if (s == "end") {
        if (k == "map") {
            p.end_map_line = p.lines->line;
            return set_name(p, key, v, "map", q.end_map);
        }
        if (k == "text") {
            p.end_text_line = p.lines->line;
            return set_name(p, key, v, "text", q.end_text);
        }
    } else if (s.compare(0, 7, "monster") == 0 && s != "monsters") {
        // Any other section that starts with "monster" lands here, so a slip such as [monster2] is
        // an error, not an unknown section that is passed over with a warning.
        std::string set;
        int kind;
        if (!monster_section(s, set, kind))
            return fail(p, "[" + s + "]: a monster section is [monster SET KIND], KIND from 0 to 3");
        std::string why = name_problem(set.c_str(), "monster set");
        if (!why.empty()) return fail(p, "[" + s + "]: the set '" + set + "' " + why);
        MonsterKindRule* r = kind_rule(q, set, kind);
        if (k == "touch_damage") return set_number(p, key, v, 0, r->touch_damage);
        if (k == "gold") return set_number(p, key, v, 0, r->gold);
    } else {
        return warn(p, "unknown section [" + s + "]: " + k + " is ignored");
    }
    return warn(p, "unknown key '" + k + "' in [" + s + "] is ignored");
}

// Packs the version into one number that sorts as versions do: each part is at most 99999, so
// steps of 100000 keep them apart. 1.1 becomes 10000100000. The largest is just under 10^15, which
// needs a 64-bit long. Malformed text gives -1.
long version_of(const std::string& s) {
    long n[3];
    if (!version_numbers(s, n)) return -1;
    return (n[0] * 100000 + n[1]) * 100000 + n[2];
}

}  // namespace

std::string quest_ini_message(const QuestIniNote& n) {
    std::string s = QUEST_INI_NAME;
    if (n.line > 0) s += ": line " + std::to_string(n.line);
    return s + ": " + n.message;
}

const char* engine_version() { return ENGINE_VERSION; }

bool engine_plays(const std::string& wanted) {
    long w = version_of(wanted);
    // A quest made for this version or an earlier one plays. The first test stops a malformed
    // version, whose -1 would otherwise count as very old.
    return w >= 0 && w <= version_of(ENGINE_VERSION);
}

bool parse_quest_ini(const std::string& text, QuestSettings& out, QuestIniNote& error,
                     std::vector<QuestIniNote>* warnings) {
    // The parser works on C strings, where a NUL would silently hide the rest of its line.
    if (std::memchr(text.data(), '\0', text.size())) {
        error = {0, "holds a NUL byte: it is not a text file"};
        return false;
    }
    QuestSettings q;
    q.present = true;
    Lines lines{text.data(), text.data() + text.size()};
    Parse p{&lines, &q, {}, warnings, {}};
    int bad = ini_parse_stream(next_line, &lines, on_value, &p);
    if (lines.too_long && (p.error.message.empty() || lines.too_long <= p.error.line))
        p.error = {lines.too_long, "the line is longer than 197 characters"};
    if (bad > 0 && (p.error.message.empty() || bad < p.error.line))
        p.error = {bad, "not a [section] nor a 'key = value' line"};
    // A negative result is no line number, so the note is about the whole file.
    if (bad < 0 && p.error.message.empty()) p.error = {0, "cannot be parsed"};
    // Checked only now because the text may stand before the map in [end].
    if (p.error.message.empty() && !q.end_text.empty() && q.end_map.empty())
        p.error = {p.end_text_line, "text: [end] names a text but no map"};
    if (!p.error.message.empty()) {
        error = p.error;
        return false;
    }
    out = q;
    return true;
}

QuestIniRead read_quest_ini(const char* path, QuestSettings& out, QuestIniNote& error,
                            std::vector<QuestIniNote>* warnings) {
    struct stat st;
    // lstat looks at the name itself, so a link whose target is gone is not Missing: it goes on to
    // the read. So does a path that lstat fails on for another reason.
    if (lstat(path, &st) != 0 && errno == ENOENT) return QuestIniRead::Missing;
    std::string text, err;
    if (!read_whole_file(path, QUEST_INI_MAX_BYTES, text, &err)) {
        error = {0, err.empty() ? "cannot be read" : err};
        return QuestIniRead::Failed;
    }
    if (!parse_quest_ini(text, out, error, warnings)) return QuestIniRead::Failed;
    return QuestIniRead::Read;
}

bool quest_id_valid(const std::string& id) {
    // The limit is inclusive: an id of exactly QUEST_ID_MAX characters passes.
    if (id.empty() || id.size() > QUEST_ID_MAX) return false;
    for (char c : id)
        if (!quest_id_char(c)) return false;
    return true;
}
