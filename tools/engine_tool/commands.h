// One function per subcommand; argv[0] is the subcommand's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

int cmd_run(int argc, char** argv);
int cmd_lint(int argc, char** argv);
int cmd_soak(int argc, char** argv);
int cmd_map(int argc, char** argv);
int cmd_scale(int argc, char** argv);
int cmd_render_map(int argc, char** argv);
int cmd_store(int argc, char** argv);
int cmd_text(int argc, char** argv);
int cmd_save(int argc, char** argv);
int cmd_replay_to_script(int argc, char** argv);
int cmd_new(int argc, char** argv);
int cmd_bundle(int argc, char** argv);
int cmd_test(int argc, char** argv);
int cmd_watch(int argc, char** argv);

// The map file of the Tiled map `in`, with import-tmx's warnings; false
// after one line naming the file and the line at fault. Messages start
// "engine-tool TOOL: ".
bool compile_tmx(const char* tool, const std::string& in, std::vector<uint8_t>& bytes);

enum class MapLook;
// The one painter of render-map and map render: the loaded map in one
// picture written to `out`, as the game draws it or as Tiled shows it.
// The exit status; a failure is said after "engine-tool TOOL: ".
int write_map_picture(const char* tool, const std::string& out, bool with_entities, MapLook look);
