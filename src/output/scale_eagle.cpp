// Super Eagle: diagonal edges stay sharp, everything else is softened by
// 3 : 1 blends. Shares the entry point and row walker of Super 2xSaI.
#include <allegro.h>

#include "output/scale_common.h"
#include "output/scalers.h"

namespace {

// Reads 12 of the 16 neighbours: A1 A2, B0..B3, C0..C3, D1 D2.
struct Eagle {
    static Block block(const Hood& n, const ScaleMasks& m) {
        Block o;
        if (n.c1 == n.b2 && n.b1 != n.c2) {
            // The anti-diagonal is an edge.
            o.tr = o.bl = n.c1;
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
            const int r = vote(n.b2, n.b1, n.c0, n.d1) + vote(n.b2, n.b1, n.b0, n.a1) +
                          vote(n.b2, n.b1, n.d2, n.c3) + vote(n.b2, n.b1, n.a2, n.b3);
            if (r > 0) {
                o.tl = o.br = mix2(m, n.b1, n.b2);
                o.tr = o.bl = n.c1;
            } else if (r < 0) {
                o.tl = o.br = n.b1;
                o.tr = o.bl = mix2(m, n.b1, n.b2);
            } else {
                o.tl = o.br = n.b1;
                o.tr = o.bl = n.c1;
            }
        } else {
            const uint32_t anti = mix2(m, n.c1, n.b2);
            const uint32_t diag = mix2(m, n.b1, n.c2);
            o.tl = mix4(m, n.b1, n.b1, n.b1, anti);
            o.br = mix4(m, n.c2, n.c2, n.c2, anti);
            o.tr = mix4(m, n.b2, n.b2, n.b2, diag);
            o.bl = mix4(m, n.c1, n.c1, n.c1, diag);
        }
        return o;
    }

#if defined(__SSE2__)
    template <class L>
    static void simd(const RowPair<typename L::T>& r, const VecMasks<L>& m, int x) {
        using T = typename L::T;
        const T* a = r.a + x;
        const T* b = r.b + x;
        const T* c = r.c + x;
        const T* d = r.d + x;
        const V B1 = L::load(b), B2 = L::load(b + 1);
        const V C1 = L::load(c), C2 = L::load(c + 1);
        T* top = r.top + 2 * x;
        T* bottom = r.bottom + 2 * x;

        // A flat 2 x 2 block is rule 3 with no votes: four copies of B1.
        const V e_b1b2 = L::eq(B1, B2);
        const V flat = v_and(v_and(e_b1b2, L::eq(B1, C1)), L::eq(B1, C2));
        if (v_all(flat)) {
            L::store_pairs(top, B1, B1);
            L::store_pairs(bottom, B1, B1);
            return;
        }

        const V A1 = L::load(a), A2 = L::load(a + 1);
        const V B0 = L::load(b - 1), B3 = L::load(b + 2);
        const V C0 = L::load(c - 1), C3 = L::load(c + 2);
        const V D1 = L::load(d), D2 = L::load(d + 1);

        const V e_c1b2 = L::eq(C1, B2), e_b1c2 = L::eq(B1, C2);
        const V case1 = v_and_not(e_c1b2, e_b1c2);
        const V case2 = v_and_not(e_b1c2, e_c1b2);
        const V case3 = v_and(e_b1c2, e_c1b2);

        const V m_b1b2 = v_mix2(m, B1, B2);
        const V m_c1c2 = v_mix2(m, C1, C2);

        const V tl1 = v_select(v_or(L::eq(C0, C1), L::eq(B2, A2)),
                               v_mix2(m, C1, v_mix2(m, C1, B1)), m_b1b2);
        const V br1 = v_select(v_or(L::eq(B2, B3), L::eq(C1, D1)),
                               v_mix2(m, C1, m_c1c2), m_c1c2);
        const V tr2 = v_select(v_or(L::eq(A1, B1), L::eq(B3, C3)), v_mix2(m, B1, m_b1b2),
                               v_mix2(m, B1, A2));
        const V bl2 = v_select(v_or(L::eq(C2, D2), L::eq(B0, B1)),
                               v_mix2(m, B1, v_mix2(m, B1, B0)), m_c1c2);

        const V votes = L::add(L::add(v_vote<L>(B2, B1, C0, D1), v_vote<L>(B2, B1, B0, A1)),
                               L::add(v_vote<L>(B2, B1, D2, C3), v_vote<L>(B2, B1, A2, B3)));
        const V tlbr3 = v_select(L::positive(votes), m_b1b2, B1);
        const V trbl3 = v_select(L::negative(votes), m_b1b2, C1);

        const V anti = v_mix2(m, C1, B2);
        const V diag = v_mix2(m, B1, C2);

        const V TL = v_select(case1, tl1, v_select(case2, B1,
                              v_select(case3, tlbr3, v_mix31(m, B1, anti))));
        const V BR = v_select(case1, br1, v_select(case2, B1,
                              v_select(case3, tlbr3, v_mix31(m, C2, anti))));
        const V TR = v_select(case1, C1, v_select(case2, tr2,
                              v_select(case3, trbl3, v_mix31(m, B2, diag))));
        const V BL = v_select(case1, C1, v_select(case2, bl2,
                              v_select(case3, trbl3, v_mix31(m, C1, diag))));

        L::store_pairs(top, TL, TR);
        L::store_pairs(bottom, BL, BR);
    }
#endif
};

}  // namespace

void super_eagle_rows(const uint8_t* src_start, long src_pitch, BITMAP* dst, unsigned w,
                      unsigned h) {
    scale_rows(src_start, src_pitch, dst, w, h, scale_row<Eagle, uint16_t>,
               scale_row<Eagle, uint32_t>);
}

void super_eagle(BITMAP* src, BITMAP* dst, int sx, int sy, int dx, int dy, int w, int h) {
    scale_region(src, dst, sx, sy, dx, dy, w, h, super_eagle_rows);
}
