// A half-open rectangle: left and top inclusive, right and bottom exclusive.
// Two rectangles overlap when the larger left lies before the smaller right
// and the larger top before the smaller bottom, so rectangles that only
// touch along an edge do not overlap.
#pragma once

struct Rect {
    int left, top, right, bottom;
    constexpr bool empty() const { return right <= left || bottom <= top; }
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
};

// The w x h rectangle whose top-left pixel is (x, y).
constexpr Rect rect_at(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

constexpr Rect offset(const Rect& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The common part of a and b; empty() when they do not overlap.
constexpr Rect intersect(const Rect& a, const Rect& b) {
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
            a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

constexpr bool overlap(const Rect& a, const Rect& b) { return !intersect(a, b).empty(); }
