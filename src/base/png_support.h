// PNG through Allegro's addon: screenshots and the tools' pictures may be
// written as PNG by naming them *.png.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BITMAP;

// Registers the PNG file type once; later calls do nothing.
void register_png_support();
// Saves a bitmap by the name's extension: .png as 24-bit PNG, .bmp, .pcx
// and .tga through the library, any other name as BMP.
// Written through write_output_file. Returns nonzero on success; `err`
// (when given) then says why not.
int save_picture(const char* path, BITMAP* bmp, std::string* err = nullptr);
// The bytes save_picture would write to `path` (its extension picks the
// format), for a picture that goes somewhere other than a file.
bool encode_picture(const char* path, BITMAP* bmp, std::vector<uint8_t>& bytes, std::string& err);
// save_picture, with the reason for a file that could not be written.
bool write_picture_file(const char* path, BITMAP* bmp, std::string& why);

// For the tools: a PNG picture through the addon, after its size (1 to 4096
// pixels a side) is checked in its header; any other file through
// load_picture. The game itself reads BMP only.
BITMAP* load_any_picture(const char* path, std::string* err = nullptr);
