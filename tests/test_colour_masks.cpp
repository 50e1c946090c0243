/*
 * Checks the global pixel masks that init_colour_masks computes for a colour depth. A MaskSet is a
 * snapshot of those six globals: current() reads them, store() writes them back, and the tests
 * compare snapshots with literal values or with each other. The globals and Allegro's colour depth
 * are shared by the whole program, so each test that changes them holds a MaskGuard.
 */
#include <allegro.h>

#include <gtest/gtest.h>

#include "output/output.h"

namespace {

// In 565, 0xF7DE clears the lowest bit of each channel and 0x0821 holds just those bits; 0xE79C
// and 0x1863 do the same for the lowest two. At 15 and 16 bits the pattern is repeated for two
// pixels in one 32-bit word.
struct MaskSet {
    uint32_t cm, low, qcm, qlow;
    int32_t per_mask, depth;
    bool operator==(const MaskSet& o) const {
        return cm == o.cm && low == o.low && qcm == o.qcm && qlow == o.qlow &&
               per_mask == o.per_mask && depth == o.depth;
    }
};

MaskSet current() {
    return {colour_mask, low_pixel_mask, q_colour_mask, q_low_pixel_mask, pixels_per_mask,
            scaler_depth};
}

void store(const MaskSet& s) {
    colour_mask = s.cm;
    low_pixel_mask = s.low;
    q_colour_mask = s.qcm;
    q_low_pixel_mask = s.qlow;
    pixels_per_mask = s.per_mask;
    scaler_depth = s.depth;
}

// Taken during static initialisation, before any test can have run: the
// globals are constant-initialised, so this sees their initial values.
const MaskSet initial_masks = current();

// Puts the colour depth and the mask set back as they were.
struct MaskGuard {
    MaskSet saved = current();
    int depth = get_color_depth();
    // Runs on a failed ASSERT too, since that returns from the test body.
    ~MaskGuard() {
        store(saved);
        set_color_depth(depth);
    }
};

TEST(ColourMasks, InitialValuesAreThoseOf565WithNoDepth) {
    const MaskSet expected = {0xF7DEF7DE, 0x08210821, 0xE79CE79C, 0x18631863, 2, 0};
    EXPECT_TRUE(initial_masks == expected);
}

TEST(ColourMasks, ComputedForEachDepth) {
    const struct {
        int depth;
        MaskSet expected;
    } cases[] = {
        {15, {0x7BDE7BDE, 0x04210421, 0x739C739C, 0x0C630C63, 2, 15}},
        {16, {0xF7DEF7DE, 0x08210821, 0xE79CE79C, 0x18631863, 2, 16}},
        {24, {0x00FEFEFE, 0x00010101, 0x00FCFCFC, 0x00030303, 1, 24}},
        {32, {0x00FEFEFE, 0x00010101, 0x00FCFCFC, 0x00030303, 1, 32}},
    };
    MaskGuard guard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        set_color_depth(c.depth);
        EXPECT_EQ(init_colour_masks(c.depth), 0);
        // Compared field by field, so a failure names the mask that is wrong.
        const MaskSet got = current();
        EXPECT_EQ(got.cm, c.expected.cm);
        EXPECT_EQ(got.low, c.expected.low);
        EXPECT_EQ(got.qcm, c.expected.qcm);
        EXPECT_EQ(got.qlow, c.expected.qlow);
        EXPECT_EQ(got.per_mask, c.expected.per_mask);
        EXPECT_EQ(got.depth, c.expected.depth);
    }
}

TEST(ColourMasks, In565TheComputedMasksEqualTheInitialOnes) {
    MaskGuard guard;
    set_color_depth(16);
    ASSERT_EQ(init_colour_masks(16), 0);
    MaskSet got = current();
    // The initial set carries depth 0, the one field expected to differ.
    got.depth = 0;
    EXPECT_TRUE(got == initial_masks);
}

TEST(ColourMasks, TheChannelOrderDoesNotChangeTheMasks) {
    MaskGuard guard;
    const int r = _rgb_r_shift_16, b = _rgb_b_shift_16;
    _rgb_r_shift_16 = 0;   // BGR, as before any graphics mode is set
    _rgb_b_shift_16 = 11;
    set_color_depth(16);
    const int result = init_colour_masks(16);
    const MaskSet got = current();
    // MaskGuard does not cover the shifts, so they are put back by hand before anything is
    // checked.
    _rgb_r_shift_16 = r;
    _rgb_b_shift_16 = b;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got.cm, 0xF7DEF7DEu);
    EXPECT_EQ(got.low, 0x08210821u);
}

TEST(ColourMasks, UnsupportedDepthsChangeNothing) {
    MaskGuard guard;
    // Starts from the 32-bit set, which differs from the initial one, so a rejected depth that
    // fell back to the initial masks would be noticed.
    set_color_depth(32);
    ASSERT_EQ(init_colour_masks(32), 0);
    const MaskSet before = current();
    for (int depth : {8, 0, -1, 12, 17, 31, 64}) {
        SCOPED_TRACE(depth);
        EXPECT_EQ(init_colour_masks(depth), -1);
        EXPECT_TRUE(current() == before);
    }
}

}  // namespace
