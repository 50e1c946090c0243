// A deliberately plain restatement of the two scalers' rules, shared by the
// tests (as their oracle) and the benchmarks (as the plain scalar filter):
// each block is decided from a freshly gathered, clamped 4 x 4
// neighbourhood; nothing slides, nothing is shared between blocks.
// Uses the scaler masks of output/output.h as they are set.
#pragma once

#include <cstdint>
#include <vector>

struct BITMAP;

enum class Kind { Sai, Eagle };
const char* kind_name(Kind k);

// Any pixel of any depth as an unsigned number (2-byte pixels zero-extended).
int bytes_per_pixel(BITMAP* b);
uint32_t get_raw(BITMAP* b, int x, int y);

uint32_t ref_mix2(uint32_t a, uint32_t b);
uint32_t ref_mix4(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
int ref_vote(uint32_t p, uint32_t q, uint32_t s, uint32_t t);

struct Out4 {
    uint32_t tl, tr, bl, br;
};

// n[row][col], rows A..D, columns 0..3.
Out4 ref_sai(const uint32_t n[4][4]);
Out4 ref_eagle(const uint32_t n[4][4]);

// Scales the w x h region of src at (sx, sy) into `out`: 2w x 2h pixels,
// row by row.
void reference_scale(Kind k, BITMAP* src, int sx, int sy, int w, int h,
                     std::vector<uint32_t>& out);
std::vector<uint32_t> reference_scale(Kind k, BITMAP* src, int sx, int sy, int w, int h);
