// Tiled maps (TMX) for the game maker: a map file converts to a Tiled map
// and back without loss. The mapping is described in docs/tiled.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/records.h"
#include "world/map_file.h"

constexpr int TMX_TILES_FIRSTGID = 1;       // tile n is gid n + 1
// Attribute a is gid 601 + a, right after the tiles.
constexpr int TMX_ATTRIBUTES_FIRSTGID = TMX_TILES_FIRSTGID + TILE_COUNT;
constexpr const char* TMX_ATTRIBUTES_TSX = "attributes.tsx";
constexpr const char* TMX_ATTRIBUTES_PICTURE = "attributes.bmp";

// Reads a whole TMX document. On failure returns false and err reads
// "line N: what is wrong"; out is untouched.
bool tmx_to_map(const std::string& text, MapFile& out, std::string& err);

// Writes the map as a TMX document that refers to the external tilesets
// tsx_name (the map's tile sheet) and TMX_ATTRIBUTES_TSX. Fails for a tile
// number beyond the 600 tiles of a sheet.
bool map_to_tmx(const MapFile& map, const std::string& tsx_name, std::string& tmx,
                std::string& err);

// The .tsx file name used for a map's tileset ("Village.bmp" -> "Village.tsx").
std::string tmx_tsx_name(const std::string& tileset);
// A tileset of 600 tiles whose picture is image_path (magenta transparent).
std::string tmx_tileset_tsx(const std::string& tileset, const std::string& image_path);
// The tileset of 256 attribute swatches and its picture (a 4-bit BMP).
std::string tmx_attributes_tsx();
std::vector<uint8_t> tmx_attributes_picture();

// 8-bit names in the map file are Latin-1 text in XML.
std::string latin1_to_utf8(const std::string& s);
