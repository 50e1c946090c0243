// engine-tool store: store files compiled from text and printed back.
#include <cstdio>
#include <string>
#include <vector>

#include "base/file_write.h"
#include "quest/store_text.h"
#include "tools/engine_tool/commands.h"
#include "tools/engine_tool/file_paths.h"

namespace {

// Turns a store file into text and back. cmd_store checks the subcommand and its exact argument
// count, then calls compile, which parses the text and writes the bytes, or dump, which decodes
// the bytes and prints them in the same text form. Both pass through one shared form, a list of
// StoreEntry. Status 2 means bad arguments, 1 a file that could not be read, understood or
// written.
const char* usage_text =
    "usage: engine-tool store compile IN.txt OUT\n"
    "       engine-tool store dump FILE\n"
    "\n"
    "compile  writes the store file OUT from the text IN: one entry a line,\n"
    "         'ITEM PRICE', where ITEM is potion (item 0, 50 hit points),\n"
    "         big-potion (item 1, 100 hit points), ether (item 2, 50 magic\n"
    "         points) or an item number 0..255, and PRICE is in gold, 0..65535;\n"
    "         '#' starts a comment. At most 15 entries.\n"
    "dump     prints the store file FILE as that text. An entry compile would\n"
    "         refuse (an id or price out of range) is marked with a comment\n"
    "         saying what the game does with it.\n";

int bad_usage(const std::string& why) {
    std::fprintf(stderr, "engine-tool store: %s\n%s", why.c_str(), usage_text);
    return 2;
}

int compile(const std::string& in_path, const std::string& out_path) {
    std::string text, err;
    if (!read_command_file(in_path, text, err)) {
        std::fprintf(stderr, "engine-tool store: cannot read %s: %s\n", in_path.c_str(), err.c_str());
        return 1;
    }
    std::vector<StoreEntry> entries;
    // Nothing is written until the whole text has parsed, so a mistake in IN.txt leaves an
    // existing OUT as it was.
    if (!parse_store_text(text, entries, err)) {
        std::fprintf(stderr, "engine-tool store: %s: %s\n", in_path.c_str(), err.c_str());
        return 1;
    }
    std::string bytes = store_bytes(entries);
    if (!write_output_file(out_path, bytes.data(), bytes.size(), err)) {
        std::fprintf(stderr, "engine-tool store: cannot write %s: %s\n", out_path.c_str(), err.c_str());
        return 1;
    }
    return 0;
}

int dump(const std::string& path) {
    std::string raw, err;
    if (!read_command_file(path, raw, err)) {
        std::fprintf(stderr, "engine-tool store: cannot read %s: %s\n", path.c_str(), err.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes(raw.begin(), raw.end());
    std::vector<StoreEntry> entries;
    // The hint about compile is added when the bytes fail to decode and also look like text, as
    // when IN.txt is given in place of OUT.
    if (!read_store_bytes(bytes, entries, err)) {
        std::fprintf(stderr, "engine-tool store: %s: %s%s\n", path.c_str(), err.c_str(),
                     store_looks_like_text(bytes) ? " (it looks like text: compile it with 'engine-tool store compile')" : "");
        return 1;
    }
    std::fputs(store_text(entries).c_str(), stdout);
    int unfit = 0;
    // An entry with both a bad id and a bad price adds 1, as the two tests are joined by ||.
    for (const StoreEntry& e : entries)
        unfit += !store_item_problem(e.item).empty() || !store_price_problem(e.price).empty();
    // Goes to stderr, so the text on stdout can be redirected to a file as it is. The status stays
    // 0, since the file was read and printed.
    if (unfit)
        std::fprintf(stderr, "engine-tool store: %s: %d %s cannot be compiled back (marked in the text)\n",
                     path.c_str(), unfit, unfit == 1 ? "entry" : "entries");
    return 0;
}

}  // namespace

int cmd_store(int argc, char** argv) {
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (argc < 2) return bad_usage("compile or dump?");
    std::string what = argv[1];
    if (what == "compile") {
        // argv[0] and the subcommand count too, so two paths make 4.
        if (argc != 4) return bad_usage("compile takes IN.txt OUT");
        return compile(argv[2], argv[3]);
    }
    if (what == "dump") {
        if (argc != 3) return bad_usage("dump takes FILE");
        return dump(argv[2]);
    }
    return bad_usage("unknown subcommand '" + what + "'");
}
