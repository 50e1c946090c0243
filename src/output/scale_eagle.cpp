// Super Eagle: diagonal edges stay sharp, everything else is softened by
// 3 : 1 blends. Shares the entry point and row walker of Super 2xSaI.
#include <allegro.h>

#include "output/scale_common.h"
#include "output/scalers.h"

#if defined(SCALE_VECTORS)
// The vector helpers are all forced inline into their row functions: no
// 32-byte vector crosses a call, whatever the warning about its ABI says.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

// Reads 12 of the 16 neighbours: A1 A2, B0..B3, C0..C3, D1 D2.
struct Eagle {
    // Picks one of four cases from the two diagonals of the middle 2 x 2 pixels. The result
    // depends only on n and m, and simd must give the same pixels, because rows too narrow for a
    // vector fall back to this code.
    static Block block(const Hood& n, const ScaleMasks& m) {
        Block o;
        if (n.c1 == n.b2 && n.b1 != n.c2) {
            // The anti-diagonal is an edge.
            o.tr = o.bl = n.c1;
            // A match at C0 or A2 means the edge colour runs on past the block, so this corner
            // leans towards it. The nested averages give 3 : 1 rounded down: with C1 = 20 and B1 =
            // 8, the inner is 14 and the result 17.
            o.tl = (n.c0 == n.c1 || n.b2 == n.a2) ? mix2(m, n.c1, mix2(m, n.c1, n.b1))
                                                  : mix2(m, n.b1, n.b2);
            o.br = (n.b2 == n.b3 || n.c1 == n.d1) ? mix2(m, n.c1, mix2(m, n.c1, n.c2))
                                                  : mix2(m, n.c1, n.c2);
        } else if (n.b1 == n.c2 && n.c1 != n.b2) {
            // The main diagonal is an edge (not the mirror image of the above).
            o.tl = o.br = n.b1;
            o.tr = (n.a1 == n.b1 || n.b3 == n.c3) ? mix2(m, n.b1, mix2(m, n.b1, n.b2))
                                                  : mix2(m, n.b1, n.a2);
            o.bl = (n.c2 == n.d2 || n.b0 == n.b1) ? mix2(m, n.b1, mix2(m, n.b1, n.b0))
                                                  : mix2(m, n.c1, n.c2);
        } else if (n.b1 == n.c2 && n.c1 == n.b2) {
            // Checkerboard: four outer pairs vote on which colour is the background. A pair that
            // is wholly B1 adds 1, one wholly B2 subtracts 1, and a mixed or foreign pair adds 0,
            // so r lies in -4..4.
            const int r = vote(n.b2, n.b1, n.c0, n.d1) + vote(n.b2, n.b1, n.b0, n.a1) +
                          vote(n.b2, n.b1, n.d2, n.c3) + vote(n.b2, n.b1, n.a2, n.b3);
            // The surroundings side with B1, so the B2 diagonal is kept whole and the B1 corners
            // are blended.
            if (r > 0) {
                o.tl = o.br = mix2(m, n.b1, n.b2);
                o.tr = o.bl = n.c1;
            } else if (r < 0) {
                o.tl = o.br = n.b1;
                o.tr = o.bl = mix2(m, n.b1, n.b2);
            } else {
                // A tie keeps both diagonals pure. A flat block also ends here, since equal B1 and
                // B2 cancel every vote.
                o.tl = o.br = n.b1;
                o.tr = o.bl = n.c1;
            }
        } else {
            const uint32_t anti = mix2(m, n.c1, n.b2);
            const uint32_t diag = mix2(m, n.b1, n.c2);
            // Each corner is three parts its own pixel and one part the average of the opposite
            // diagonal. With B1 = 16, C1 = 0 and B2 = 8, anti is 4 and the corner (48 + 4) / 4 =
            // 13.
            o.tl = mix4(m, n.b1, n.b1, n.b1, anti);
            o.br = mix4(m, n.c2, n.c2, n.c2, anti);
            o.tr = mix4(m, n.b2, n.b2, n.b2, diag);
            o.bl = mix4(m, n.c1, n.c1, n.c1, diag);
        }
        return o;
    }

#if defined(SCALE_VECTORS)
    template <class L>
    static SCALE_INLINE void simd(const typename L::T* a, const typename L::T* b,
                                  const typename L::T* c, const typename L::T* d,
                                  typename L::T* top, typename L::T* bottom,
                                  const VecMasks<L>& m) {
        using V = typename L::V;
        const V B1 = L::load(b), B2 = L::load(b + 1);
        const V C1 = L::load(c), C2 = L::load(c + 1);

        // A flat 2 x 2 block is rule 3 with no votes: four copies of B1.
        const V flat = L::eq(B1, B2) & L::eq(B1, C1) & L::eq(B1, C2);
        // One lane that is not flat sends the whole vector down the full path, where flat lanes
        // still come out as B1.
        if (L::all(flat)) {
            L::store_pairs(top, B1, B1);
            L::store_pairs(bottom, B1, B1);
            return;
        }

        const V A1 = L::load(a), A2 = L::load(a + 1);
        // Offsets -1 and +2 are the furthest the padded edge rows allow; a wider reach would run
        // outside them.
        const V B0 = L::load(b - 1), B3 = L::load(b + 2);
        const V C0 = L::load(c - 1), C3 = L::load(c + 2);
        const V D1 = L::load(d), D2 = L::load(d + 1);

        const V e_c1b2 = L::eq(C1, B2), e_b1c2 = L::eq(B1, C2);
        // The three masks never overlap, and a lane with none set takes the 3 : 1 blends of the
        // last case.
        const V case1 = e_c1b2 & ~e_b1c2;
        const V case2 = e_b1c2 & ~e_c1b2;
        const V case3 = e_b1c2 & e_c1b2;

        const V m_b1b2 = v_mix2(m, B1, B2);
        const V m_c1c2 = v_mix2(m, C1, C2);

        const V tl1 = L::select(L::eq(C0, C1) | L::eq(B2, A2), v_mix2(m, C1, v_mix2(m, C1, B1)),
                                m_b1b2);
        const V br1 = L::select(L::eq(B2, B3) | L::eq(C1, D1), v_mix2(m, C1, m_c1c2), m_c1c2);
        const V tr2 = L::select(L::eq(A1, B1) | L::eq(B3, C3), v_mix2(m, B1, m_b1b2),
                                v_mix2(m, B1, A2));
        const V bl2 = L::select(L::eq(C2, D2) | L::eq(B0, B1), v_mix2(m, B1, v_mix2(m, B1, B0)),
                                m_c1c2);

        // Rule 3 votes only where the 2 x 2 block is a checkerboard; where
        // B1 = B2 every vote is 0.
        V tlbr3 = B1, trbl3 = C1;
        // Lanes outside case 3 may pick up meaningless votes below, but the final selects ignore
        // them.
        if (L::any(case3 & ~L::eq(B1, B2))) {
            const auto votes = v_vote<L>(B2, B1, C0, D1) + v_vote<L>(B2, B1, B0, A1) +
                               v_vote<L>(B2, B1, D2, C3) + v_vote<L>(B2, B1, A2, B3);
            tlbr3 = L::select(v_positive<L>(votes), m_b1b2, B1);
            trbl3 = L::select(v_negative<L>(votes), m_b1b2, C1);
        }

        const V anti = v_mix2(m, C1, B2);
        const V diag = v_mix2(m, B1, C2);

        // All cases are computed for every lane and chosen here. B1 can serve for BR in case 2
        // because C2 equals it there, as C1 equals B2 for TR in case 1.
        const V TL = L::select(case1, tl1, L::select(case2, B1,
                               L::select(case3, tlbr3, v_mix31(m, B1, anti))));
        const V BR = L::select(case1, br1, L::select(case2, B1,
                               L::select(case3, tlbr3, v_mix31(m, C2, anti))));
        const V TR = L::select(case1, C1, L::select(case2, tr2,
                               L::select(case3, trbl3, v_mix31(m, B2, diag))));
        const V BL = L::select(case1, C1, L::select(case2, bl2,
                               L::select(case3, trbl3, v_mix31(m, C1, diag))));

        L::store_pairs(top, TL, TR);
        L::store_pairs(bottom, BL, BR);
    }
#endif
};

}  // namespace

void super_eagle_rows(const uint8_t* src_start, long src_pitch, BITMAP* dst, unsigned w,
                      unsigned h) {
    // Leaves first and end at their defaults, which cover the whole region. The wrapper is needed
    // because a function pointer carries no default arguments, so run itself does not fit
    // KernelFn.
    ScaleRowSet<Eagle>::run(src_start, src_pitch, dst, w, h);
}

void super_eagle(BITMAP* src, BITMAP* dst, int sx, int sy, int dx, int dy, int w, int h) {
    scale_region(src, dst, sx, sy, dx, dy, w, h, super_eagle_rows);
}

bool super_eagle_band(BITMAP* src, BITMAP* dst, int w, int h, int first, int end) {
    // Here run fits BandFn directly, as the band passes all seven arguments.
    return scale_band(src, dst, w, h, first, end, ScaleRowSet<Eagle>::run);
}
