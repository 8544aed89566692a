/*
 * Does deterministic geometry and trigonometry on integers. RoundedDivide carries the Divide
 * overloads, which set the rounding for Lerp, Transform, acos and the atan2 grid position. The
 * trigonometric functions turn a fraction or vector into an index kept inside its lookup table and
 * return the entry as a fraction. The planar tests form their products in 128 bits:
 * SegIntersectPlg runs IntersectSegment on each polygon edge, which relies on Cross, DivideWide
 * and OnSegment.
 */
#include "scene/math/IntMath.h"

#include "scene/math/FixedEstimate.h"

#include <cmath>
#include <limits>

namespace OrvModel
{
    using Fixed::WrapAdd;
    using Fixed::WrapMul;
    using Fixed::WrapSub;

    namespace
    {
        // Segment geometry forms products of differences and cross terms that exceed 64 bits
        // near the ends of the coordinate range, so it is computed exactly in 128 bits.
        __extension__ typedef __int128 Wide;

        Wide DivideWide(Wide a, Wide b)
        {
            if (b == 0)
                throw std::domain_error("fixed-point division by zero");
            // Moving a away from zero by half of b turns truncating division into rounding. The
            // half carries b's sign, so it is subtracted when the signs differ: for 7 / -2, half
            // is -1 and (7 + 1) / -2 gives -4.
            const Wide half = b / 2;
            return (((a < 0) != (b < 0)) ? a - half : a + half) / b;
        }

        // The rounding step a +/- b/2 is formed in a wider type so that it cannot overflow; only
        // the true quotient min / -1 leaves the range, and it wraps.
        template <class T, class W> T RoundedDivide(T a, T b)
        {
            if (b == 0)
                throw std::domain_error("fixed-point division by zero");
            // Away from the ends of the range the narrow type cannot overflow (the usual case);
            // the wide division is kept for the rest, since it costs several times more.
            constexpr T Safe = std::numeric_limits<T>::max() / 4;
            if (a > -Safe && a < Safe && b > -Safe && b < Safe)
            {
                const T narrowHalf = b / 2;
                return (((a < 0) != (b < 0)) ? a - narrowHalf : a + narrowHalf) / b;
            }
            const W half = static_cast<W>(b / 2);
            const W num = ((a < 0) != (b < 0)) ? static_cast<W>(a) - half : static_cast<W>(a) + half;
            return static_cast<T>(num / static_cast<W>(b));
        }

        // Tests only that the point is not behind src and is no farther from it than the length of
        // vec, so the point must already be on the segment's line. Both ends count as inside, and
        // a zero vec accepts src alone.
        bool OnSegment(const VInt2& src, const VInt2& vec, Wide x, Wide y)
        {
            const Wide dx = x - src.x;
            const Wide dy = y - src.y;
            if (dx * vec.x + dy * vec.y < 0)
                return false;
            return dx * dx + dy * dy <= static_cast<Wide>(vec.x) * vec.x + static_cast<Wide>(vec.y) * vec.y;
        }

        Wide Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) { return static_cast<Wide>(ax) * by - static_cast<Wide>(ay) * bx; }
    }

    int64_t IntMath::Divide(int64_t a, int64_t b) { return RoundedDivide<int64_t, Wide>(a, b); }

    int32_t IntMath::Divide(int32_t a, int32_t b) { return RoundedDivide<int32_t, int64_t>(a, b); }

    VInt3 IntMath::Divide(const VInt3& a, int64_t m, int64_t b)
    {
        const auto d = [&](int32_t c) { return static_cast<int32_t>(Divide(WrapMul<int64_t>(c, m), b)); };
        return VInt3(d(a.x), d(a.y), d(a.z));
    }

    VInt2 IntMath::Divide(const VInt2& a, int64_t m, int64_t b)
    {
        const auto d = [&](int32_t c) { return static_cast<int32_t>(Divide(WrapMul<int64_t>(c, m), b)); };
        return VInt2(d(a.x), d(a.y));
    }

    VInt3 IntMath::Divide(const VInt3& a, int32_t b) { return VInt3(Divide(a.x, b), Divide(a.y, b), Divide(a.z, b)); }

    VInt3 IntMath::Divide(const VInt3& a, int64_t b)
    {
        // Widening c selects the 64-bit Divide; an int32_t paired with an int64_t would fit
        // neither scalar overload better, and the call would be ambiguous.
        const auto d = [b](int32_t c) { return static_cast<int32_t>(Divide(static_cast<int64_t>(c), b)); };
        return VInt3(d(a.x), d(a.y), d(a.z));
    }

    VInt2 IntMath::Divide(const VInt2& a, int64_t b)
    {
        const auto d = [b](int32_t c) { return static_cast<int32_t>(Divide(static_cast<int64_t>(c), b)); };
        return VInt2(d(a.x), d(a.y));
    }

    // The square roots come from a floating-point estimate corrected with integer arithmetic:
    // the same floor of the root as the binary digit method gives, at a fraction of its cost.
    uint32_t IntMath::Sqrt32(uint32_t a) { return static_cast<uint32_t>(Fixed::FloorSqrt(a)); }

    uint64_t IntMath::Sqrt64(uint64_t a) { return Fixed::FloorSqrt(a); }

    int64_t IntMath::Clamp(int64_t a, int64_t min, int64_t max)
    {
        if (a < min)
            return min;
        if (a > max)
            return max;
        return a;
    }

    int64_t IntMath::Max(int64_t a, int64_t b) { return a > b ? a : b; }

    int32_t IntMath::Lerp(int32_t src, int32_t dest, int32_t nom, int32_t den)
    {
        // Dividing once at the end means a single rounding: from 10 to 20 at 1/4 gives (40 + 10) /
        // 4 = 12.5, so 13. Only the full sum has to fit in 32 bits, since wraps in the partial
        // terms cancel out.
        return Divide(WrapAdd(WrapMul(src, den), WrapMul(WrapSub(dest, src), nom)), den);
    }

    int64_t IntMath::Lerp(int64_t src, int64_t dest, int64_t nom, int64_t den)
    {
        return Divide(WrapAdd(WrapMul(src, den), WrapMul(WrapSub(dest, src), nom)), den);
    }

    bool IntMath::IsPowerOfTwo(int32_t x)
    {
        const auto u = static_cast<uint32_t>(x);
        return (u & (u - 1)) == 0;
    }

    int32_t IntMath::CeilPowerOfTwo(int32_t x)
    {
        // Subtracting one first keeps exact powers unchanged: 8 becomes 7 and returns to 8, while
        // 5 becomes 4, fills to 7 and also gives 8. For 0 the subtraction wraps to all ones and
        // the final increment wraps back to 0.
        uint32_t u = static_cast<uint32_t>(x) - 1;
        u |= u >> 1;
        u |= u >> 2;
        u |= u >> 4;
        u |= u >> 8;
        u |= u >> 16;
        return static_cast<int32_t>(u + 1);
    }

    VFactor IntMath::sin(int64_t nom, int64_t den)
    {
        const int32_t index = SinCosLookupTable::getIndex(nom, den);
        return VFactor(SinCosLookupTable::sin_table()[static_cast<size_t>(index)], SinCosLookupTable::FACTOR);
    }

    VFactor IntMath::cos(int64_t nom, int64_t den)
    {
        const int32_t index = SinCosLookupTable::getIndex(nom, den);
        return VFactor(SinCosLookupTable::cos_table()[static_cast<size_t>(index)], SinCosLookupTable::FACTOR);
    }

    void IntMath::sincos(VFactor& s, VFactor& c, int64_t nom, int64_t den)
    {
        const auto index = static_cast<size_t>(SinCosLookupTable::getIndex(nom, den));
        s = VFactor(SinCosLookupTable::sin_table()[index], SinCosLookupTable::FACTOR);
        c = VFactor(SinCosLookupTable::cos_table()[index], SinCosLookupTable::FACTOR);
    }

    // The angle's parts are passed by value, so angle may be the same object as s or c.
    void IntMath::sincos(VFactor& s, VFactor& c, const VFactor& angle) { sincos(s, c, angle.nom, angle.den); }

    VFactor IntMath::atan2(int32_t y, int32_t x)
    {
        // Fold into the first quadrant (64 bits so that -INT32_MIN is representable), look up,
        // then restore the quadrant through the offset and sign.
        int64_t px = x;
        int64_t py = y;
        int64_t offset = 0;
        int64_t sign = 0;
        // The result is (entry + offset) * sign. For x = -1, y = 1 the entry is 7854, and (7854 -
        // 31416) * -1 = 23562, three quarters of pi.
        if (px >= 0)
            sign = py < 0 ? -1 : 1;
        else
        {
            px = -px;
            offset = -31416;
            sign = py < 0 ? 1 : -1;
        }
        if (py < 0)
            py = -py;
        // The origin has to leave here, because m would be 0 and Divide would throw.
        if (px == 0 && py == 0)
            return VFactor(0, 10000);
        constexpr int64_t Dim = Atan2LookupTable::DIM;
        const int64_t m = Max(px, py);
        // Scaling by the larger coordinate puts it on 127 and the other in 0..127, so the index
        // never passes 16383 and only the ratio of x to y matters.
        const int64_t i = Divide((Dim - 1) * px, m);
        const int64_t j = Divide((Dim - 1) * py, m);
        const int64_t entry = Atan2LookupTable::table()[static_cast<size_t>(Dim * j + i)];
        return VFactor((entry + offset) * sign, 10000);
    }

    VFactor IntMath::acos(int64_t nom, int64_t den)
    {
        constexpr int64_t Half = AcosLookupTable::HALF_COUNT;
        // Maps ratios -1..1 onto entries 0..1024: for 1/2, 512 + 256 = 768, whose entry is 10472.
        // Both ends are valid because the table holds COUNT + 1 entries.
        const int64_t k = Clamp(WrapAdd(Half, Divide(WrapMul(Half, nom), den)), 0, AcosLookupTable::COUNT);
        return VFactor(AcosLookupTable::table()[static_cast<size_t>(k)], 10000);
    }

    VInt3 IntMath::Transform(const VInt3& point, const VInt3& axis_x, const VInt3& axis_y, const VInt3& axis_z,
                             const VInt3& trans)
    {
        const VInt3 sum = axis_x * point.x + axis_y * point.y + axis_z * point.z;
        return trans + Divide(sum, 1000);
    }

    VInt3 IntMath::Transform(const VInt3& point, const VInt3& axis_x, const VInt3& axis_y, const VInt3& axis_z,
                             const VInt3& trans, const VInt3& scale)
    {
        const int64_t px = static_cast<int64_t>(point.x) * scale.x;
        const int64_t py = static_cast<int64_t>(point.y) * scale.y;
        const int64_t pz = static_cast<int64_t>(point.z) * scale.z;
        const auto component = [&](int n) {
            // scale and axis each bring a factor of 1000, hence the divisor of 1000000: point
            // 2000, scale 1500 and axis 1000 give 3000. Each call gathers component n of all three
            // axes.
            const int64_t sum = WrapAdd(WrapAdd(WrapMul<int64_t>(px, axis_x[n]), WrapMul<int64_t>(py, axis_y[n])), WrapMul<int64_t>(pz, axis_z[n]));
            return WrapAdd(trans[n], static_cast<int32_t>(Divide(sum, int64_t{1000000})));
        };
        return VInt3(component(0), component(1), component(2));
    }

    VInt3 IntMath::Transform(const VInt3& point, const VInt3& forward, const VInt3& trans)
    {
        const VInt3 axisX = VInt3::Cross(VInt3::up, forward);
        return Transform(point, axisX, VInt3::up, forward, trans);
    }

    VInt3 IntMath::Transform(const VInt3& point, const VInt3& forward, const VInt3& trans, const VInt3& scale)
    {
        const VInt3 axisX = VInt3::Cross(VInt3::up, forward);
        return Transform(point, axisX, VInt3::up, forward, trans, scale);
    }

    void IntMath::SegvecToLinegen(const VInt2& segSrc, const VInt2& segVec, int64_t& a, int64_t& b, int64_t& c)
    {
        a = segVec.y;
        // Widened before the negation, because -INT32_MIN does not fit in 32 bits.
        b = -static_cast<int64_t>(segVec.x);
        c = WrapSub(static_cast<int64_t>(segSrc.y) * segVec.x, static_cast<int64_t>(segVec.y) * segSrc.x);
    }

    bool IntMath::IsPointOnSegment(const VInt2& segSrc, const VInt2& segVec, int64_t x, int64_t y)
    {
        return OnSegment(segSrc, segVec, x, y);
    }

    bool IntMath::IntersectSegment(const VInt2& seg1Src, const VInt2& seg1Vec, const VInt2& seg2Src, const VInt2& seg2Vec,
                                   VInt2& interPoint)
    {
        const Wide det = Cross(seg1Vec.x, seg1Vec.y, seg2Vec.x, seg2Vec.y);
        // A zero determinant covers parallel and collinear segments as well as a zero vector on
        // either side.
        if (det == 0)
        {
            interPoint = VInt2::zero;
            return false;
        }
        const Wide c1 = static_cast<Wide>(seg1Src.y) * seg1Vec.x - static_cast<Wide>(seg1Src.x) * seg1Vec.y;
        const Wide c2 = static_cast<Wide>(seg2Src.y) * seg2Vec.x - static_cast<Wide>(seg2Src.x) * seg2Vec.y;
        // Cramer's rule on the two line equations. For (0,0)+(10,10) and (0,10)+(10,-10), det =
        // -200, c1 = 0 and c2 = 100, so both coordinates are -1000 / -200 = 5.
        const Wide px = DivideWide(c1 * seg2Vec.x - c2 * seg1Vec.x, det);
        const Wide py = DivideWide(c1 * seg2Vec.y - c2 * seg1Vec.y, det);
        interPoint = VInt2(static_cast<int32_t>(px), static_cast<int32_t>(py));
        // Checks the wide coordinates rather than interPoint, so a distant crossing whose
        // coordinates were cut to 32 bits is not mistaken for a near one.
        return OnSegment(seg1Src, seg1Vec, px, py) && OnSegment(seg2Src, seg2Vec, px, py);
    }

    bool IntMath::PointInPolygon(const VInt2& point, std::span<const VInt2> polygon)
    {
        if (polygon.size() < 3)
            return false;
        bool inside = false;
        for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
        {
            const VInt2& pi = polygon[i];
            const VInt2& pj = polygon[j];
            // The half-open range counts a vertex once where the outline passes on through that
            // height, and twice or not at all at a peak or dip. Horizontal edges never qualify.
            const bool spans = (pi.y <= point.y && point.y < pj.y) || (pj.y <= point.y && point.y < pi.y);
            if (!spans)
                continue;
            const Wide cross = Cross(static_cast<int64_t>(pj.x) - pi.x, static_cast<int64_t>(pj.y) - pi.y,
                                     static_cast<int64_t>(point.x) - pi.x, static_cast<int64_t>(point.y) - pi.y);
            // Counts the edges on the larger-x side of the point; the sign to expect depends on
            // whether the edge runs up or down. A point exactly on an edge gives 0, and that edge
            // is not counted.
            if (pj.y > pi.y ? cross > 0 : cross < 0)
                inside = !inside;
        }
        return inside;
    }

    bool IntMath::SegIntersectPlg(const VInt2& segSrc, const VInt2& segVec, std::span<const VInt2> polygon,
                                  VInt2& nearPoint, VInt2& projectVec)
    {
        nearPoint = VInt2::zero;
        projectVec = VInt2::zero;
        if (polygon.size() < 2)
            return false;
        bool hit = false;
        Wide nearest = 0;
        VInt2 hitEdge;
        for (size_t k = 0; k < polygon.size(); ++k)
        {
            const VInt2& from = polygon[k];
            const VInt2 edge = polygon[(k + 1) % polygon.size()] - from;
            VInt2 point;
            if (!IntersectSegment(segSrc, segVec, from, edge, point))
                continue;
            const Wide dx = static_cast<Wide>(point.x) - segSrc.x;
            const Wide dy = static_cast<Wide>(point.y) - segSrc.y;
            const Wide distance = dx * dx + dy * dy;
            // hit guards the first comparison, as nearest starts at 0; on equal distance the
            // earlier edge is kept.
            if (hit && distance >= nearest)
                continue;
            hit = true;
            nearest = distance;
            nearPoint = point;
            hitEdge = edge;
        }
        if (!hit)
            return false;
        const VInt2 rest = segSrc + segVec - nearPoint;
        const Wide dot = static_cast<Wide>(rest.x) * hitEdge.x + static_cast<Wide>(rest.y) * hitEdge.y;
        const Wide edgeSqr = static_cast<Wide>(hitEdge.x) * hitEdge.x + static_cast<Wide>(hitEdge.y) * hitEdge.y;
        // IntersectSegment rejects a zero determinant, so hitEdge is not zero and edgeSqr is
        // positive. Multiplying before dividing keeps precision: rest (3,4) on edge (10,0) gives
        // 10 * 30 / 100 = 3 and 0.
        projectVec = VInt2(static_cast<int32_t>(DivideWide(hitEdge.x * dot, edgeSqr)), static_cast<int32_t>(DivideWide(hitEdge.y * dot, edgeSqr)));
        return true;
    }
}
