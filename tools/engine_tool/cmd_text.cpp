// engine-tool text: paragraphs laid out into pages, a text file paged as the game pages it, checked for
// the traps of that layout, and each page drawn as the game draws it.
#include <allegro.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/state.h"
#include "platform/i_system.h"
#include "base/picture.h"
#include "base/png_support.h"
#include "core/startup.h"
#include "quest/text_check.h"
#include "quest/text_flow.h"
#include "base/file_write.h"
#include "entities/talk.h"
#include "render/text_box.h"
#include "tools/engine_tool/commands.h"
#include "tools/engine_tool/file_paths.h"
#include "world/sprites.h"

namespace {

// Lays out, checks and draws the pages of the game's text box. cmd_text sorts the arguments into
// options and positions and calls one of three commands: flow turns paragraphs into a paged text
// file, check prints a file's pages with warnings, and pages draws them to PNG files with the
// quest's own font and box. The count check reports and the pages drawn come from the same
// split_text_pages, so they agree. pages changes the working folder and fills the global font and
// dialog set, which it releases once drawing ends.
const char* usage_text =
    "usage: engine-tool text flow IN OUT\n"
    "       engine-tool text check FILE\n"
    "       engine-tool text pages [--quest DIR] [--depth 16|15|32|24] FILE OUTDIR\n"
    "\n"
    "flow   lays the paragraphs of IN (a blank line between them; line breaks\n"
    "       inside one are blanks) out into the box's lines and pages and writes\n"
    "       the text file OUT: each paragraph starts a page, words end by\n"
    "       position 27 of a line, a page never holds a paragraph's last line\n"
    "       alone, no page is blank. A word longer than 27 is cut with a\n"
    "       hyphen and a warning. 'check' finds nothing in OUT to warn about.\n"
    "check  prints FILE's pages as the game's box shows them (3 lines of 28\n"
    "       positions; a line break takes a position of its own) and warns about\n"
    "       words the 28-position cut splits, pages left holding the last words\n"
    "       of a paragraph, and a last page with nothing to draw (empty, or\n"
    "       only blanks and line breaks). Exit status 0 unless FILE\n"
    "       cannot be read.\n"
    "pages  draws each page as the game does (the box of Dialogsets/Default.bmp\n"
    "       and the glyphs of Graphic/Fonts/Brightfen.bmp of the quest in DIR;\n"
    "       default: the folder above FILE's Texts folder, else the current one)\n"
    "       to OUTDIR/page-1.png, page-2.png, ... Magenta is transparent, as on\n"
    "       the screen. --depth draws at the colour depth of a game that runs\n"
    "       at that depth (as 'run --depth'); default 16, the depth the game\n"
    "       tries first.\n";

int bad_usage(const std::string& why) {
    std::fprintf(stderr, "engine-tool text: %s\n%s", why.c_str(), usage_text);
    return 2;
}

std::string parent(const std::string& path) {
    // "Texts/a.txt" gives "Texts", "a.txt" gives "." and "/a.txt" gives "/".
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int check(const std::string& file) {
    std::string text, err;
    if (!read_command_file(file, text, err, TEXT_TOOL_MAX_BYTES)) {
        std::fprintf(stderr, "engine-tool text: cannot read %s: %s\n", file.c_str(), err.c_str());
        return 1;
    }
    const unsigned char* data = (const unsigned char*)text.data();
    std::fputs(text_layout_picture(data, text.size()).c_str(), stdout);
    std::vector<TextNote> notes = check_text_layout(data, text.size());
    for (const TextNote& n : notes)
        std::printf("warning: %s: page %d line %d: %s\n", file.c_str(), n.page, n.line, n.message.c_str());
    // Warnings do not change the status, which stays 0 for a file that could be read. A script
    // that wants to know has to look for the warning lines on stdout.
    std::fprintf(stderr, "%zu page(s), %zu warning(s)\n", split_text_pages(data, text.size()).size(), notes.size());
    return 0;
}

int flow(const std::string& in, const std::string& out) {
    std::string source, err;
    if (!read_command_file(in, source, err, TEXT_TOOL_MAX_BYTES)) {
        std::fprintf(stderr, "engine-tool text: cannot read %s: %s\n", in.c_str(), err.c_str());
        return 1;
    }
    FlowedText flowed;
    // An error stops here before OUT is touched; warnings, such as a word cut with a hyphen, are
    // printed and the file is still written.
    if (!flow_text(source, flowed, err)) {
        std::fprintf(stderr, "engine-tool text: %s: %s\n", in.c_str(), err.c_str());
        return 1;
    }
    for (const std::string& w : flowed.warnings) std::fprintf(stderr, "warning: %s: %s\n", in.c_str(), w.c_str());
    if (!write_output_file(out, flowed.text.data(), flowed.text.size(), err)) {
        std::fprintf(stderr, "engine-tool text: cannot write %s: %s\n", out.c_str(), err.c_str());
        return 1;
    }
    std::printf("%s: %d page(s), %zu bytes\n", out.c_str(), flowed.pages, flowed.text.size());
    return 0;
}

int pages(std::string quest, const std::string& file, const std::string& outdir, int depth) {
    std::string text, err;
    // Both paths are made absolute before the chdir below, or they would be looked up inside the
    // quest folder. Messages keep the names as typed.
    std::string file_abs = from_working_folder(file), out_abs = from_working_folder(outdir);
    if (!read_command_file(file_abs, text, err, TEXT_TOOL_MAX_BYTES)) {
        std::fprintf(stderr, "engine-tool text: cannot read %s: %s\n", file.c_str(), err.c_str());
        return 1;
    }
    if (quest.empty()) {
        std::string folder = parent(file_abs);
        // For /game/Texts/a.txt the folder is /game/Texts, whose last six characters match, so the
        // quest is /game. The slash in the comparison keeps a folder called OldTexts from
        // matching, and the size test comes first because size() - 6 would wrap round on a shorter
        // path.
        quest = folder.size() >= 6 && folder.compare(folder.size() - 6, 6, "/Texts") == 0 ? parent(folder) : ".";
    }
    // The result is not looked at, as the folder may exist already. If it could not be made, the
    // first save_picture reports the trouble. One level is made, so the parent has to exist.
    mkdir(out_abs.c_str(), 0755);
    if (chdir(quest.c_str()) != 0) {
        std::fprintf(stderr, "engine-tool text: cannot enter quest folder %s\n", quest.c_str());
        return 1;
    }
    i_init_virtual();
    // The depth is set before the font and the box are loaded and the pages built, since Allegro
    // creates bitmaps at the depth current at that time unless told another.
    set_color_depth(depth);
    big_font_bitmap = load_picture("./Graphic/Fonts/Brightfen.bmp", &err);
    if (!big_font_bitmap) {
        std::fprintf(stderr, "engine-tool text: %s/Graphic/Fonts/Brightfen.bmp: %s\n", quest.c_str(), err.c_str());
        return 1;
    }
    load_dialog_set("Default.bmp");
    int status = 0;
    std::vector<TextPage> list = split_text_pages((const unsigned char*)text.data(), text.size());
    // Stops at the first page that fails; PNG files written before it stay in the folder.
    for (size_t p = 0; p < list.size() && status == 0; ++p) {
        BITMAP* page = build_text_page(list[p].chars, list[p].count);
        std::string out = out_abs + "/page-" + std::to_string(p + 1) + ".png";
        // build_text_page gives no reason, so one is filled in for the shared message below. The
        // short circuit in the next test keeps a null page from save_picture.
        if (!page) err = "the page cannot be drawn";
        if (!page || !save_picture(out.c_str(), page, &err)) {
            std::fprintf(stderr, "engine-tool text: cannot write %s: %s\n", out.c_str(), err.c_str());
            status = 1;
        }
        if (page) destroy_bitmap(page);
    }
    if (status == 0) std::printf("%zu page(s) in %s\n", list.size(), outdir.c_str());
    unload_dialog_set();
    destroy_bitmap(big_font_bitmap);
    // The pointer is global, so it is cleared to keep later code from using the freed bitmap.
    big_font_bitmap = nullptr;
    return status;
}

}  // namespace

int cmd_text(int argc, char** argv) {
    std::vector<std::string> args;
    std::string quest;
    // 0 means not given, which lets flow and check refuse the option and pages fall back to 16. An
    // accepted --depth cannot be 0: a word atoi cannot read gives 0 and is refused below.
    int depth = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (a == "--quest") {
            if (i + 1 >= argc) return bad_usage("--quest needs a folder");
            quest = argv[++i];
        } else if (a == "--depth") {
            if (i + 1 >= argc) return bad_usage("--depth needs a value");
            depth = std::atoi(argv[++i]);
            if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
                return bad_usage("--depth takes 15, 16, 24 or 32");
        } else if (!a.empty() && a[0] == '-') {
            return bad_usage("unknown option '" + a + "'");
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) return bad_usage("check or pages?");
    if (args[0] == "flow") {
        if (args.size() != 3 || !quest.empty() || depth) return bad_usage("flow takes IN OUT");
        return flow(args[1], args[2]);
    }
    if (args[0] == "check") {
        if (args.size() != 2 || !quest.empty() || depth) return bad_usage("check takes FILE");
        return check(args[1]);
    }
    if (args[0] == "pages") {
        if (args.size() != 3) return bad_usage("pages takes FILE OUTDIR");
        return pages(quest, args[1], args[2], depth ? depth : 16);   // 16: the depth the game opens first
    }
    return bad_usage("unknown subcommand '" + args[0] + "'");
}
