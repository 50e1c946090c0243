// PNG through Allegro's addon: screenshots and the tools' pictures may be
// written as PNG by naming them *.png.
#pragma once

struct BITMAP;

// Registers the PNG file type once; later calls do nothing.
void register_png_support();
// Saves a bitmap as PNG or BMP by the name's extension (.png, else BMP).
// Returns nonzero on success.
int save_picture(const char* path, BITMAP* bmp);
