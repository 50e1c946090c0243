// The half-open rectangle: touching edges never overlap, a shared pixel does.
#include <gtest/gtest.h>

#include "base/rect.h"

namespace {

// Each row gives one placement of b against the fixed 10x10 square; what is the text printed when
// that row fails.
struct OverlapCase {
    const char* what;
    Rect b;       // against a = 10x10 at (0, 0)
    bool overlaps;
};

TEST(Rect, OverlapCountsSharedPixelsOnly) {
    const Rect a = rect_at(0, 0, 10, 10);
    // The square covers x 0 to 9, so a box starting at x 10 only touches it, while one starting at
    // 9 shares column 9. The 0x3 box at (5, 5) lies inside but covers no pixel.
    const OverlapCase cases[] = {
        {"touching on the right", rect_at(10, 0, 5, 10), false},
        {"touching below", rect_at(0, 10, 10, 5), false},
        {"touching on the left", rect_at(-5, 0, 5, 10), false},
        {"touching above", rect_at(0, -5, 10, 5), false},
        {"touching at a corner", rect_at(10, 10, 5, 5), false},
        {"one column shared", rect_at(9, 0, 5, 10), true},
        {"one pixel shared at a corner", rect_at(-4, -4, 5, 5), true},
        {"inside", rect_at(3, 3, 2, 2), true},
        {"around", rect_at(-1, -1, 12, 12), true},
        {"empty inside", rect_at(5, 5, 0, 3), false},
        {"apart", rect_at(20, 20, 5, 5), false},
    };
    // Swapping the arguments must not change the answer.
    for (const OverlapCase& c : cases) {
        EXPECT_EQ(overlap(a, c.b), c.overlaps) << c.what;
        EXPECT_EQ(overlap(c.b, a), c.overlaps) << c.what << " (swapped)";
    }
}

TEST(Rect, IntersectAndOffsetKeepTheExclusiveEdges) {
    // The second box spans x 6 to 16 and y 5 to 15, so the common part ends at 10 and 8: 4x3.
    const Rect common = intersect(rect_at(0, 0, 10, 8), rect_at(6, 5, 10, 10));
    EXPECT_EQ(common.left, 6);
    EXPECT_EQ(common.top, 5);
    EXPECT_EQ(common.width(), 4);
    EXPECT_EQ(common.height(), 3);
    EXPECT_TRUE(intersect(rect_at(0, 0, 4, 4), rect_at(4, 0, 4, 4)).empty());

    // Both edges move together: x 2..6 becomes 0..4 and y 3..8 becomes 10..15.
    const Rect moved = offset(rect_at(2, 3, 4, 5), -2, 7);
    EXPECT_EQ(moved.left, 0);
    EXPECT_EQ(moved.top, 10);
    EXPECT_EQ(moved.right, 4);
    EXPECT_EQ(moved.bottom, 15);
}

}  // namespace
