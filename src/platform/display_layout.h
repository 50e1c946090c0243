// Where the mode's picture goes on today's screens: full screen at the
// desktop's own size (no video mode switch) with the picture enlarged by
// the largest whole factor that fits and centred on black; a window the
// largest whole multiple of the picture that fits in 90% of the desktop.
// Pixels stay square and sharp.
#pragma once

struct BITMAP;

struct DisplayLayout {
    int screen_w, screen_h;   // the graphics mode or window to open
    int factor;               // whole enlargement of the picture
    int x, y;                 // the enlarged picture's top-left corner on it
};

// `desktop_w` x `desktop_h` is 0 x 0 when no desktop size can be read; the
// screen is then the picture's own size, as on a display that switches
// modes. A full-screen desktop smaller than the picture also opens at the
// picture's size.
DisplayLayout display_layout(int picture_w, int picture_h, int desktop_w, int desktop_h,
                             bool windowed);

// Every pixel of the rows first_row..end_row - 1 of `src` (its columns
// first_col..src_w - 1; up to its width when src_w is negative) as a
// factor x factor block of `dst`, at factor times its place (same depth, at
// least factor times as large). Nothing when the depths differ. The same
// pixels as stretch_blit to a whole multiple.
void enlarge_rows(const BITMAP* src, BITMAP* dst, int factor, int first_row, int end_row, int src_w = -1,
                  int first_col = 0);
