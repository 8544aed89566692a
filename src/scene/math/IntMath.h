#pragma once

#include "scene/math/FixedEstimate.h"
#include "scene/math/IntMathTables.h"
#include "scene/math/VFactor.h"
#include "scene/math/VInt2.h"
#include "scene/math/VInt3.h"

#include <cstdint>
#include <span>

namespace OrvModel
{
    // Deterministic integer math: rounded division, square roots, table trigonometry and 2D
    // segment and polygon tests. Zero divisors throw std::domain_error; overflow wraps.
    struct IntMath
    {
        // a / b rounded to nearest, halves away from zero (7/2 = 4, -7/2 = -4).
        static int64_t Divide(int64_t a, int64_t b);
        static int32_t Divide(int32_t a, int32_t b);
        // Each component c becomes Divide(c * m, b) in 64 bits.
        static VInt3 Divide(const VInt3& a, int64_t m, int64_t b);
        static VInt2 Divide(const VInt2& a, int64_t m, int64_t b);
        // Each component rounded-divided by b.
        static VInt3 Divide(const VInt3& a, int32_t b);
        static VInt3 Divide(const VInt3& a, int64_t b);
        static VInt2 Divide(const VInt2& a, int64_t b);

        // Floor of the square root (what the binary digit-by-digit method gives), from a
        // floating-point estimate corrected exactly in integers.
        static uint32_t Sqrt32(uint32_t a);
        static uint64_t Sqrt64(uint64_t a);
        // Floor of the square root; 0 for a <= 0. Sqrt truncates the result to 32 bits.
        static int64_t SqrtLong(int64_t a) { return a <= 0 ? 0 : static_cast<int64_t>(Fixed::FloorSqrt(static_cast<uint64_t>(a))); }
        static int32_t Sqrt(int64_t a) { return static_cast<int32_t>(SqrtLong(a)); }

        static int64_t Clamp(int64_t a, int64_t min, int64_t max);
        static int64_t Max(int64_t a, int64_t b);
        // Divide(src * den + (dest - src) * nom, den).
        static int32_t Lerp(int32_t src, int32_t dest, int32_t nom, int32_t den);
        static int64_t Lerp(int64_t src, int64_t dest, int64_t nom, int64_t den);
        // True for 0 and powers of two.
        static bool IsPowerOfTwo(int32_t x);
        // Smallest power of two >= x (0 for 0; wraps above 2^30).
        static int32_t CeilPowerOfTwo(int32_t x);

        // Sine / cosine of nom/den radians as a fraction over 10000.
        static VFactor sin(int64_t nom, int64_t den);
        static VFactor cos(int64_t nom, int64_t den);
        // Both at once from the same table index.
        static void sincos(VFactor& s, VFactor& c, int64_t nom, int64_t den);
        static void sincos(VFactor& s, VFactor& c, const VFactor& angle);
        // Angle of (x, y) in radians over 10000, in [-pi, pi]; 0 for the origin.
        static VFactor atan2(int32_t y, int32_t x);
        // acos(nom/den) over 10000; ratios outside [-1, 1] clamp to the ends of the table.
        static VFactor acos(int64_t nom, int64_t den);

        // point in the frame (axis_x, axis_y, axis_z, all in thousandths) moved by trans.
        static VInt3 Transform(const VInt3& point, const VInt3& axis_x, const VInt3& axis_y, const VInt3& axis_z,
                               const VInt3& trans);
        // The same after scaling point component-wise by scale (thousandths).
        static VInt3 Transform(const VInt3& point, const VInt3& axis_x, const VInt3& axis_y, const VInt3& axis_z,
                               const VInt3& trans, const VInt3& scale);
        // The frame facing forward with y up.
        static VInt3 Transform(const VInt3& point, const VInt3& forward, const VInt3& trans);
        static VInt3 Transform(const VInt3& point, const VInt3& forward, const VInt3& trans, const VInt3& scale);

        // The line a*x + b*y + c = 0 through the segment src + t*vec.
        static void SegvecToLinegen(const VInt2& segSrc, const VInt2& segVec, int64_t& a, int64_t& b, int64_t& c);
        // Whether (x, y), assumed to lie on the segment's line, is within the segment.
        static bool IsPointOnSegment(const VInt2& segSrc, const VInt2& segVec, int64_t x, int64_t y);
        // Intersection of two segments; the point is set even when it lies off the segments,
        // and is (0, 0) for parallel segments (result false).
        static bool IntersectSegment(const VInt2& seg1Src, const VInt2& seg1Vec, const VInt2& seg2Src, const VInt2& seg2Vec,
                                     VInt2& interPoint);
        // Even-odd test; false for fewer than 3 points.
        static bool PointInPolygon(const VInt2& point, std::span<const VInt2> polygon);
        // Nearest crossing of the segment with the polygon's edges and the rest of the movement
        // projected onto that edge; false for no crossing or fewer than 2 points.
        static bool SegIntersectPlg(const VInt2& segSrc, const VInt2& segVec, std::span<const VInt2> polygon,
                                    VInt2& nearPoint, VInt2& projectVec);
    };
}
