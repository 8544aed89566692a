/*
 * Pins down the integer maths library: rounded division, floor square roots, table-based
 * trigonometry, frame transforms and 2D geometry. Hand-worked cases fix the conventions, while
 * sweeps over grids, table entries and random values compare against a separate calculation or a
 * defining inequality. Trigonometric results are numerators over 10000, so 31416 stands for pi,
 * and direction vectors use 1000 as unit length. The tests share no state and can run in any
 * order.
 */
#include "scene/math/IntMath.h"

#include <gtest/gtest.h>

#include <random>

#include <cmath>
#include <limits>
#include <vector>

using namespace OrvModel;

namespace
{
    // Nearest integer to a/b with halves away from zero, from floor arithmetic on magnitudes.
    int64_t ReferenceDivide(int64_t a, int64_t b)
    {
        // Computes floor(|a|/|b| + 1/2) without fractions: for 7 / 2 it is (14 + 2) / 4 = 4. It
        // needs a nonzero b and a doubled dividend that fits in 64 bits, which the grid below
        // respects.
        const int64_t q = (2 * std::llabs(a) + std::llabs(b)) / (2 * std::llabs(b));
        return ((a < 0) != (b < 0)) ? -q : q;
    }
}

TEST(IntMathDivide, RoundsHalvesAwayFromZeroInBothWidths)
{
    struct Case { int32_t a, b, expected; };
    // Ties move away from zero on either side: 5 / -2 is -2.5 and gives -3. Other quotients go to
    // the nearest integer, so 1 / 3 gives 0 and 2 / 3 gives 1.
    const Case cases[] = {{7, 2, 4}, {-7, 2, -4}, {5, -2, -3}, {6, 4, 2}, {-6, 4, -2}, {-7, -2, 4},
                          {0, -4, 0}, {1, 3, 0}, {2, 3, 1}, {-2, 3, -1}, {9, 3, 3}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(IntMath::Divide(c.a, c.b), c.expected) << c.a << "/" << c.b;
        // The int64_t braces select the 64-bit overload, which must agree with the 32-bit one.
        EXPECT_EQ(IntMath::Divide(int64_t{c.a}, int64_t{c.b}), c.expected) << c.a << "/" << c.b;
    }
}

TEST(IntMathDivide, MatchesNearestIntegerOverASignedGrid)
{
    for (int32_t a = -60; a <= 60; ++a)
        for (int32_t b = -9; b <= 9; ++b)
        {
            // The reference itself divides by b, so zero has to be skipped; the throwing case has
            // its own test.
            if (b == 0)
                continue;
            EXPECT_EQ(IntMath::Divide(a, b), ReferenceDivide(a, b)) << a << "/" << b;
            // The factor takes the dividend past 32 bits from |a| = 3 on, so a 64-bit overload
            // that narrowed its operands would fail.
            EXPECT_EQ(IntMath::Divide(int64_t{a} * 1000000007, int64_t{b}), ReferenceDivide(int64_t{a} * 1000000007, b));
        }
}

TEST(IntMathDivide, ExtremesDoNotOverflowTheRoundingStep)
{
    constexpr int32_t Max32 = std::numeric_limits<int32_t>::max();
    constexpr int32_t Min32 = std::numeric_limits<int32_t>::min();
    constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();
    constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();
    // The exact quotient is 1073741823.5. Adding half the divisor to the dividend in 32 bits would
    // already overflow, since 2147483647 + 1 does not fit.
    EXPECT_EQ(IntMath::Divide(Max32, 2), 1073741824);
    EXPECT_EQ(IntMath::Divide(Min32, 2), -1073741824);
    // The magnitude of Min32 is 2^31, which has no positive int32_t, yet the quotient 2^30 fits
    // and must come out exact.
    EXPECT_EQ(IntMath::Divide(Min32, -2), 1073741824);
    EXPECT_EQ(IntMath::Divide(Max64, int64_t{2}), int64_t{1} << 62);
    EXPECT_EQ(IntMath::Divide(Min64, Max64), -1);
    // The one quotient outside the range wraps.
    EXPECT_EQ(IntMath::Divide(Min32, -1), Min32);
    // The true quotient is 2^63, one more than Max64, so it wraps back to Min64.
    EXPECT_EQ(IntMath::Divide(Min64, int64_t{-1}), Min64);
}

TEST(IntMathDivide, ZeroDivisorThrows)
{
    // Integer division by zero is undefined in C++, so the functions must throw before dividing.
    // The vector form and the fractions passed to sin and acos follow the same rule.
    EXPECT_THROW(IntMath::Divide(1, 0), std::domain_error);
    EXPECT_THROW(IntMath::Divide(int64_t{1}, int64_t{0}), std::domain_error);
    EXPECT_THROW(IntMath::Divide(VInt3(1, 2, 3), 0), std::domain_error);
    EXPECT_THROW(IntMath::sin(1, 0), std::domain_error);
    EXPECT_THROW(IntMath::acos(1, 0), std::domain_error);
}

TEST(IntMathDivide, VectorFormsDividePerComponent)
{
    EXPECT_EQ(IntMath::Divide(VInt3(7, -7, 5), 2), VInt3(4, -4, 3));
    // A negative divisor flips each sign after rounding the magnitude: 7 / -2 is -3.5 and gives
    // -4.
    EXPECT_EQ(IntMath::Divide(VInt3(7, -7, 5), int64_t{-2}), VInt3(-4, 4, -3));
    EXPECT_EQ(IntMath::Divide(VInt2(7, -7), int64_t{2}), VInt2(4, -4));
    // c * m is formed in 64 bits: 2e9 * 3 / 4 does not wrap.
    EXPECT_EQ(IntMath::Divide(VInt3(2000000000, 1, -3), 3, 4), VInt3(1500000000, 1, -2));
    // The product is rounded once, after the multiplication: 5 * 3 / 4 is 3.75 and gives 4.
    EXPECT_EQ(IntMath::Divide(VInt2(2000000000, 5), 3, 4), VInt2(1500000000, 4));
}

TEST(IntMathSqrt, KnownValues)
{
    struct Case { int64_t a; int64_t expected; };
    // Negative input gives 0 instead of an error. The pair 4294967295 and 4294967296 sits on
    // either side of 2^32, where the root steps from 65535 to 65536.
    const Case cases[] = {{15, 3}, {16, 4}, {0, 0}, {-5, 0}, {1, 1}, {int64_t{1} << 40, int64_t{1} << 20},
                          {4294967295LL, 65535}, {4294967296LL, 65536}, {std::numeric_limits<int64_t>::max(), 3037000499LL}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(IntMath::SqrtLong(c.a), c.expected) << c.a;
        // Sqrt returns 32 bits. The last root, 3037000499, is above the int32_t maximum, so the
        // expected value is narrowed in the same way before the comparison.
        EXPECT_EQ(IntMath::Sqrt(c.a), static_cast<int32_t>(c.expected)) << c.a;
    }
    EXPECT_EQ(IntMath::Sqrt32(std::numeric_limits<uint32_t>::max()), 65535u);
    EXPECT_EQ(IntMath::Sqrt64(std::numeric_limits<uint64_t>::max()), 4294967295ull);
}

TEST(IntMathSqrt, ExactForPerfectSquaresAndFloorJustBelow)
{
    std::vector<uint64_t> roots;
    for (uint64_t k = 1; k < 5000; ++k)
        roots.push_back(k);
    // These roots surround 65536, where the squares outgrow 32 bits.
    for (uint64_t k = 65000; k < 67000; ++k)
        roots.push_back(k);
    // The last root here is 2^32 - 1, the largest whose square fits in 64 bits; the next one would
    // wrap to 0.
    for (uint64_t k = 4294967295ull - 2000; k <= 4294967295ull; ++k)
        roots.push_back(k);
    // 3037000499 is the largest root whose square fits in int64_t, so this range tests SqrtLong up
    // to its limit.
    for (uint64_t k = 3037000499ull - 1000; k <= 3037000499ull; ++k)
        roots.push_back(k);
    for (uint64_t k : roots)
    {
        const uint64_t sq = k * k;
        ASSERT_EQ(IntMath::Sqrt64(sq), k);
        // One below a perfect square the floor must drop to k - 1, which catches a root that was
        // rounded up. Every k is at least 1, so sq - 1 cannot wrap.
        ASSERT_EQ(IntMath::Sqrt64(sq - 1), k - 1);
        // The condition holds up to k = 65535, whose square is 4294836225; the square of 65536
        // needs 33 bits.
        if (sq <= std::numeric_limits<uint32_t>::max())
        {
            ASSERT_EQ(IntMath::Sqrt32(static_cast<uint32_t>(sq)), k);
            ASSERT_EQ(IntMath::Sqrt32(static_cast<uint32_t>(sq - 1)), k - 1);
        }
        if (sq <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        {
            ASSERT_EQ(IntMath::SqrtLong(static_cast<int64_t>(sq)), static_cast<int64_t>(k));
        }
    }
}

TEST(IntMathSqrt, MonotonicAcrossTheThirtyTwoBitBoundary)
{
    int64_t previous = 0;
    for (int64_t a = (int64_t{1} << 32) - 300000; a < (int64_t{1} << 32) + 300000; ++a)
    {
        const int64_t r = IntMath::SqrtLong(a);
        // The first check forbids a step back between neighbours. The next two, r^2 <= a < (r +
        // 1)^2, leave the exact floor as the only possible value.
        ASSERT_GE(r, previous) << a;
        ASSERT_LE(r * r, a);
        ASSERT_GT((r + 1) * (r + 1), a);
        previous = r;
    }
}

TEST(IntMathScalar, ClampMaxLerpAndPowersOfTwo)
{
    EXPECT_EQ(IntMath::Clamp(-3, 0, 10), 0);
    EXPECT_EQ(IntMath::Clamp(13, 0, 10), 10);
    EXPECT_EQ(IntMath::Clamp(7, 0, 10), 7);
    EXPECT_EQ(IntMath::Max(-3, -9), -3);
    EXPECT_EQ(IntMath::Lerp(0, 10, 1, 4), 3);      // 2.5 rounds away from zero
    EXPECT_EQ(IntMath::Lerp(0, -10, 1, 4), -3);
    // A fraction of 3/3 must land exactly on the end value.
    EXPECT_EQ(IntMath::Lerp(100, 200, 3, 3), 200);
    EXPECT_EQ(IntMath::Lerp(100, 200, 1, 4), 125);
    EXPECT_EQ(IntMath::Lerp(int64_t{100}, int64_t{200}, int64_t{1}, int64_t{4}), 125);
    EXPECT_EQ(IntMath::Lerp(int64_t{0}, int64_t{10}, int64_t{1}, int64_t{4}), 3);
    // The span between the ends is 2^41, so the interpolation has to work in 64 bits throughout.
    EXPECT_EQ(IntMath::Lerp(int64_t{1} << 40, int64_t{3} << 40, int64_t{1}, int64_t{2}), int64_t{2} << 40);

    struct Case { int32_t x; bool power; int32_t ceil; };
    // Zero counts as a power of two and rounds up to itself. Above 2^30 the next power is 2^31,
    // which does not fit in int32_t and appears as the minimum value.
    const Case cases[] = {{0, true, 0}, {1, true, 1}, {2, true, 2}, {3, false, 4}, {5, false, 8}, {64, true, 64},
                          {65, false, 128}, {1 << 30, true, 1 << 30}, {(1 << 30) + 1, false, std::numeric_limits<int32_t>::min()}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(IntMath::IsPowerOfTwo(c.x), c.power) << c.x;
        EXPECT_EQ(IntMath::CeilPowerOfTwo(c.x), c.ceil) << c.x;
    }
}

TEST(IntMathTables, AnchorsAndSymmetries)
{
    const auto& sinT = SinCosLookupTable::sin_table();
    const auto& cosT = SinCosLookupTable::cos_table();
    EXPECT_EQ(sinT[0], 0);
    // A full turn has 4096 entries, so 512 is 45 degrees: 0.70711 scaled by 10000 gives 7071.
    EXPECT_EQ(sinT[512], 7071);
    EXPECT_EQ(sinT[1024], 10000);
    EXPECT_EQ(sinT[2048], 0);
    EXPECT_EQ(sinT[3072], -10000);
    EXPECT_EQ(sinT[1], 15);  // sin(2pi/4096) = 0.0015339...
    EXPECT_EQ(cosT[0], 10000);
    EXPECT_EQ(cosT[2048], -10000);
    for (size_t i = 0; i < 4096; ++i)
    {
        // The cosine runs a quarter turn, 1024 entries, ahead of the sine. The mask 4095 wraps the
        // index at the end of the table.
        ASSERT_EQ(cosT[i], sinT[(i + 1024) & 4095]) << i;
        ASSERT_EQ(sinT[i], -sinT[(4096 - i) & 4095]) << i;
    }

    const auto& atanT = Atan2LookupTable::table();
    EXPECT_EQ(atanT[0], 0);
    // The index is 128 * y + x: entry 127 is y = 0, x = 127 with angle 0, and 128 * 127 is the
    // vertical direction with pi/2.
    EXPECT_EQ(atanT[127], 0);
    EXPECT_EQ(atanT[128 * 1 + 1], 7854);
    EXPECT_EQ(atanT[128 * 127], 15708);
    EXPECT_EQ(atanT[128 * 1 + 2], 4636);  // atan(1/2) = 0.463647...
    for (size_t j = 0; j < 128; ++j)
        for (size_t i = 0; i < 128; ++i)
            if (i + j > 0)
            {
                // Swapping x and y mirrors the angle about 45 degrees, so each pair adds up to
                // pi/2. Each entry is rounded by itself, so the sum may be off by one: 4636 +
                // 11071 = 15707.
                ASSERT_NEAR(atanT[128 * j + i] + atanT[128 * i + j], 15708, 1) << i << "," << j;
            }

    const auto& acosT = AcosLookupTable::table();
    // Entry k holds the arc cosine of (k - 512) / 512, so entry 0 belongs to -1 and entry 768 to
    // 0.5.
    EXPECT_EQ(acosT[0], 31416);
    EXPECT_EQ(acosT[256], 20944);
    EXPECT_EQ(acosT[512], 15708);
    EXPECT_EQ(acosT[768], 10472);
    EXPECT_EQ(acosT[1024], 0);
    for (size_t k = 0; k <= 1024; ++k)
        ASSERT_NEAR(acosT[k] + acosT[1024 - k], 31416, 1) << k;
}

TEST(IntMathTables, EveryEntryIsTheRoundedValueWithRoomToSpare)
{
    // Recomputes each entry in double precision and checks it is far from a rounding tie, so
    // any correct math library rebuilds the very same tables.
    const auto check = [](int32_t entry, double exact) {
        const double scaled = exact * 10000.0;
        ASSERT_EQ(entry, std::lround(scaled)) << exact;
        // Measures how far the fractional part lies from one half. For sine entry 1 the scaled
        // value is 15.3398, so the distance is about 0.16. The inner abs makes this work for
        // negative values too.
        ASSERT_GT(std::abs(std::abs(scaled - std::trunc(scaled)) - 0.5), 1e-6) << exact;
    };
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 4096; ++i)
    {
        check(SinCosLookupTable::sin_table()[static_cast<size_t>(i)], std::sin(2 * pi * i / 4096));
        check(SinCosLookupTable::cos_table()[static_cast<size_t>(i)], std::cos(2 * pi * i / 4096));
    }
    for (int j = 0; j < 128; ++j)
        for (int i = 0; i < 128; ++i)
            check(Atan2LookupTable::table()[static_cast<size_t>(128 * j + i)], std::atan2(j, i));
    // The table has 1025 entries because both ends, -1 and 1, are included. Dividing by 512.0
    // keeps the argument in floating point.
    for (int k = 0; k <= 1024; ++k)
        check(AcosLookupTable::table()[static_cast<size_t>(k)], std::acos((k - 512) / 512.0));
}

TEST(IntMathTrig, SinCosIndexAndWrapAround)
{
    // 31416/20000 is 1.5708 rad; times 4096 / (2 pi) that is 1024.002, which truncates to 1024.
    EXPECT_EQ(SinCosLookupTable::getIndex(31416, 20000), 1024);
    EXPECT_EQ(IntMath::sin(31416, 20000), VFactor(10000, 10000));
    // The numerator is checked by itself to show that the fraction stays at 10000/10000 and is not
    // reduced to 1/1.
    EXPECT_EQ(IntMath::sin(31416, 20000).nom, 10000);
    EXPECT_EQ(IntMath::cos(31416, 20000).nom, 0);
    EXPECT_EQ(IntMath::cos(0, 1).nom, 10000);
    // Negative angles land at the end of the table: -0.01 rad is index -6.5 -> -6 -> 4090.
    EXPECT_EQ(SinCosLookupTable::getIndex(-100, 10000), 4090);
    EXPECT_EQ(IntMath::sin(-100, 10000).nom, SinCosLookupTable::sin_table()[4090]);
    EXPECT_LT(IntMath::sin(-100, 10000).nom, 0);
    EXPECT_EQ(IntMath::sin(-31416, 20000).nom, -10000);
    // A full turn and more wraps to the start.
    EXPECT_EQ(SinCosLookupTable::getIndex(62832 + 31416 / 2, 10000), 1024);

    VFactor s;
    VFactor c;
    IntMath::sincos(s, c, VFactor::pi);
    EXPECT_EQ(s.nom, 0);
    EXPECT_EQ(c.nom, -10000);
    EXPECT_EQ(s.den, 10000);
    IntMath::sincos(s, c, 10472, 10000);  // pi/3
    EXPECT_EQ(s.nom, IntMath::sin(10472, 10000).nom);
    EXPECT_EQ(c.nom, IntMath::cos(10472, 10000).nom);
    // The index truncates to 682 of 4096 (1.0462 rad), one table step below pi/3.
    EXPECT_EQ(SinCosLookupTable::getIndex(10472, 10000), 682);
    // This is the cosine at entry 682, not at pi/3 itself, hence 5009 rather than 5000.
    EXPECT_EQ(c.nom, 5009);
}

TEST(IntMathTrig, Atan2KnownAngles)
{
    struct Case { int32_t y, x; int64_t expected; };
    // The signs of y and x choose the quadrant: (1, -1) gives 31416 - 7854 = 23562. For (-1,
    // -1000) the true angle is about -3.1406, but the expected value is the full -31416 because so
    // small a ratio falls on the table's zero entry. The origin, which has no direction, gives 0.
    const Case cases[] = {{0, -5, 31416}, {-1, -1000, -31416}, {0, 0, 0}, {0, 7, 0}, {3, 0, 15708}, {-3, 0, -15708},
                          {1, 1, 7854}, {-1, 1, -7854}, {1, -1, 23562}, {-1, -1, -23562}};
    for (const Case& c : cases)
    {
        const VFactor r = IntMath::atan2(c.y, c.x);
        EXPECT_EQ(r.nom, c.expected) << c.y << "," << c.x;
        EXPECT_EQ(r.den, 10000);
    }
    // The extremes fold without overflow.
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    // The magnitude of Min does not fit in int32_t, so folding it into the first quadrant by plain
    // negation would fail.
    EXPECT_EQ(IntMath::atan2(Min, Min).nom, -23562);
    EXPECT_EQ(IntMath::atan2(0, Min).nom, 31416);
}

TEST(IntMathTrig, Atan2TracksTheTrueAngleInEveryQuadrant)
{
    for (int32_t y = -3000; y <= 3000; y += 37)
        for (int32_t x = -3000; x <= 3000; x += 41)
        {
            if (x == 0 && y == 0)
                continue;
            const VFactor r = IntMath::atan2(y, x);
            const double truth = std::atan2(static_cast<double>(y), static_cast<double>(x));
            double got = static_cast<double>(r.nom) / 10000.0;
            // Just below the negative x axis the table may report +pi or -pi; both are the same direction.
            if (std::abs(got - truth) > 3.0)
                got += got > 0 ? -2 * 3.1416 : 2 * 3.1416;
            // The table has 128 steps per axis, so the angle is approximate; 0.006 rad is about a
            // third of a degree.
            ASSERT_NEAR(got, truth, 0.006) << y << "," << x;
            if (y > 0)
            {
                // The full-turn correction above would hide a wrong sign, so the raw numerator is
                // checked here for the upper half plane.
                ASSERT_GT(r.nom, 0) << y << "," << x;
            }
        }
}

TEST(IntMathTrig, AcosClampsToTheTable)
{
    struct Case { int64_t nom, den, expected; };
    // Ratios beyond -1 and 1 are clamped: 5/1 behaves like 1 and gives 0. Signs may sit in either
    // part, so -1/-2 equals 1/2.
    const Case cases[] = {{0, 1, 15708}, {1, 1, 0}, {-1, 1, 31416}, {5, 1, 0}, {-5, 1, 31416}, {1, 2, 10472}, {-1, -2, 10472}, {1, -2, 20944}};
    for (const Case& c : cases)
        EXPECT_EQ(IntMath::acos(c.nom, c.den), VFactor(c.expected, 10000)) << c.nom << "/" << c.den;
}

TEST(IntMathTransform, FramesScaleAndForward)
{
    const VInt3 trans(1, 2, 3);
    // The arguments after the point are the three frame axes and the translation. With unit axes
    // the point is only shifted: 5000 + 1 = 5001.
    EXPECT_EQ(IntMath::Transform(VInt3(5000, -7, 9), VInt3::right, VInt3::up, VInt3::forward, trans), VInt3(5001, -5, 12));
    // Rounded per component: 1499 * 500 / 1000 = 749.5 -> 750.
    EXPECT_EQ(IntMath::Transform(VInt3(1499, 0, 0), VInt3(500, 0, 0), VInt3::up, VInt3::forward, VInt3::zero), VInt3(750, 0, 0));
    // The last argument scales each local coordinate, with 1000 meaning one: x is 1000 * 2 + 1 =
    // 2001 and y is 2000 / 2 + 2 = 1002.
    EXPECT_EQ(IntMath::Transform(VInt3(1000, 2000, 0), VInt3::right, VInt3::up, VInt3::forward, trans, VInt3(2000, 500, 1000)),
              VInt3(2001, 1002, 3));
    // Facing +x, local right points to -z and local forward to +x.
    const VInt3 facingX(1000, 0, 0);
    EXPECT_EQ(IntMath::Transform(VInt3(1000, 0, 0), facingX, VInt3::zero), VInt3(0, 0, -1000));
    EXPECT_EQ(IntMath::Transform(VInt3(0, 0, 2000), facingX, trans), VInt3(2001, 2, 3));
    // The scale applies before the turn: local z becomes 2000 * 1.5 = 3000, which points along +x,
    // and the translation adds 1.
    EXPECT_EQ(IntMath::Transform(VInt3(0, 0, 2000), facingX, trans, VInt3(1000, 1000, 1500)), VInt3(3001, 2, 3));
    EXPECT_EQ(IntMath::Transform(VInt3(4, 5, 6), VInt3::forward, VInt3::zero), VInt3(4, 5, 6));
}

TEST(IntMathGeometry, LineAndPointOnSegment)
{
    int64_t a = 0, b = 0, c = 0;
    // The second argument is the vector from the start, not the end point, so this segment ends at
    // (4, 6). The line is a x + b y + c = 0 with a = 4, b = -3 and c = 2.
    IntMath::SegvecToLinegen(VInt2(1, 2), VInt2(3, 4), a, b, c);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, -3);
    EXPECT_EQ(c, 2 * 3 - 4 * 1);
    // Both ends of the segment satisfy the line equation.
    EXPECT_EQ(a * 1 + b * 2 + c, 0);
    EXPECT_EQ(a * 4 + b * 6 + c, 0);

    const VInt2 src(0, 0), vec(10, 0);
    // Both ends belong to the segment. All five points lie on its line, so only the extent along
    // it decides the answer.
    EXPECT_TRUE(IntMath::IsPointOnSegment(src, vec, 0, 0));
    EXPECT_TRUE(IntMath::IsPointOnSegment(src, vec, 10, 0));
    EXPECT_TRUE(IntMath::IsPointOnSegment(src, vec, 4, 0));
    EXPECT_FALSE(IntMath::IsPointOnSegment(src, vec, 11, 0));
    EXPECT_FALSE(IntMath::IsPointOnSegment(src, vec, -1, 0));
}

TEST(IntMathGeometry, IntersectSegment)
{
    VInt2 p(9, 9);
    // Each segment is a start and a vector; the second one runs from (0, 10) to (10, 0).
    EXPECT_TRUE(IntMath::IntersectSegment(VInt2(0, 0), VInt2(10, 10), VInt2(0, 10), VInt2(10, -10), p));
    EXPECT_EQ(p, VInt2(5, 5));
    // Parallel: no point.
    EXPECT_FALSE(IntMath::IntersectSegment(VInt2(0, 0), VInt2(10, 0), VInt2(0, 5), VInt2(10, 0), p));
    // The earlier (5, 5) is overwritten with zero, so callers cannot rely on p keeping its old
    // value after a failure.
    EXPECT_EQ(p, VInt2(0, 0));
    // The lines cross at (20, 0), beyond the first segment: the point is still reported.
    EXPECT_FALSE(IntMath::IntersectSegment(VInt2(0, 0), VInt2(10, 0), VInt2(20, -5), VInt2(0, 10), p));
    EXPECT_EQ(p, VInt2(20, 0));
    // Touching at an end counts.
    EXPECT_TRUE(IntMath::IntersectSegment(VInt2(0, 0), VInt2(10, 0), VInt2(10, -5), VInt2(0, 10), p));
    EXPECT_EQ(p, VInt2(10, 0));
    // Large coordinates: cross terms exceed 64 bits but the result stays exact.
    const int32_t big = 1 << 30;
    // The vector length is 2 * (big - 1) because 2 * big would be 2^31 and overflow int32_t.
    EXPECT_TRUE(IntMath::IntersectSegment(VInt2(-big, 0), VInt2(2 * (big - 1), 0), VInt2(0, -big), VInt2(0, 2 * (big - 1)), p));
    EXPECT_EQ(p, VInt2(0, 0));
}

TEST(IntMathGeometry, PointInPolygon)
{
    const std::vector<VInt2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // An L shape: the notch (5..10, 5..10) is outside.
    const std::vector<VInt2> ell{{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};
    struct Case { VInt2 p; bool inSquare; bool inEll; };
    // The point (5, 5) is the inner corner of the L and counts as outside it, while (8, 8) lies
    // within the notch.
    const Case cases[] = {{{5, 5}, true, false}, {{2, 8}, true, true}, {{8, 2}, true, true}, {{8, 8}, true, false},
                          {{15, 5}, false, false}, {{-5, 5}, false, false}, {{5, -1}, false, false}, {{5, 11}, false, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(IntMath::PointInPolygon(c.p, square), c.inSquare) << c.p.ToString();
        EXPECT_EQ(IntMath::PointInPolygon(c.p, ell), c.inEll) << c.p.ToString();
    }
    // Edges are half-open: the left and bottom edges count as inside, the right and top ones do not.
    EXPECT_TRUE(IntMath::PointInPolygon(VInt2(0, 5), square));
    EXPECT_FALSE(IntMath::PointInPolygon(VInt2(10, 5), square));
    EXPECT_TRUE(IntMath::PointInPolygon(VInt2(5, 0), square));
    EXPECT_FALSE(IntMath::PointInPolygon(VInt2(5, 10), square));
    // Reversed winding gives the same answers.
    const std::vector<VInt2> reversed(square.rbegin(), square.rend());
    EXPECT_TRUE(IntMath::PointInPolygon(VInt2(5, 5), reversed));
    EXPECT_FALSE(IntMath::PointInPolygon(VInt2(15, 5), reversed));
    const std::vector<VInt2> line{{0, 0}, {10, 10}};
    // Fewer than three points enclose nothing, so even a point on the line between the two is
    // outside.
    EXPECT_FALSE(IntMath::PointInPolygon(VInt2(5, 5), line));
    EXPECT_FALSE(IntMath::PointInPolygon(VInt2(5, 5), {}));
}

TEST(IntMathGeometry, SegIntersectPlgProjectsTheRestOntoTheNearestEdge)
{
    const std::vector<VInt2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    VInt2 nearPoint(1, 1), projected(1, 1);
    // Moving right from inside across x = 10, diagonally: stops at (10, 6), slides up by the y rest.
    EXPECT_TRUE(IntMath::SegIntersectPlg(VInt2(6, 2), VInt2(8, 8), square, nearPoint, projected));
    EXPECT_EQ(nearPoint, VInt2(10, 6));
    EXPECT_EQ(projected, VInt2(0, 4));
    // From outside through the whole square: the first edge hit is the nearer one.
    EXPECT_TRUE(IntMath::SegIntersectPlg(VInt2(-5, 5), VInt2(20, 0), square, nearPoint, projected));
    EXPECT_EQ(nearPoint, VInt2(0, 5));
    // The rest of the move is (15, 0), at right angles to the left edge, so nothing remains to
    // slide.
    EXPECT_EQ(projected, VInt2(0, 0));
    // Through the corner (10, 0): both edges meeting there are hit at the same distance, and
    // the first edge in polygon order (the bottom one) decides the slide.
    EXPECT_TRUE(IntMath::SegIntersectPlg(VInt2(15, -5), VInt2(-10, 10), square, nearPoint, projected));
    EXPECT_EQ(nearPoint, VInt2(10, 0));
    // The rest is (-5, 5), and along the horizontal bottom edge that leaves (-5, 0); the right
    // edge would have given (0, 5).
    EXPECT_EQ(projected, VInt2(-5, 0));
    // No crossing, and too few points, both leave zeros.
    EXPECT_FALSE(IntMath::SegIntersectPlg(VInt2(2, 2), VInt2(3, 3), square, nearPoint, projected));
    EXPECT_EQ(nearPoint, VInt2::zero);
    EXPECT_EQ(projected, VInt2::zero);
    const std::vector<VInt2> single{{0, 0}};
    EXPECT_FALSE(IntMath::SegIntersectPlg(VInt2(-5, 5), VInt2(20, 0), single, nearPoint, projected));
    // Two points form one wall, walked in both directions.
    const std::vector<VInt2> wall{{0, -10}, {0, 10}};
    // The move crosses x = 0 halfway at (0, 2), and the rest (4, 2) slides along the wall by (0,
    // 2).
    EXPECT_TRUE(IntMath::SegIntersectPlg(VInt2(-4, 0), VInt2(8, 4), wall, nearPoint, projected));
    EXPECT_EQ(nearPoint, VInt2(0, 2));
    EXPECT_EQ(projected, VInt2(0, 2));
}

namespace {

// The square root is the exact floor for any input, whatever way it is computed.
TEST(IntMathSqrtProperty, FloorOfTheSquareRootForRandomInputsOfEveryMagnitude) {
  // For r = 2^32 - 1 the square of r + 1 is 2^64, which would wrap to 0 in 64 bits and break the
  // upper check.
  __extension__ typedef unsigned __int128 Wide;
  std::mt19937_64 random(12345);
  for (int i = 0; i < 200'000; ++i) {
    // Shifting by 0 to 63 in turn covers small values as often as large ones; a shift of 63 leaves
    // just 0 or 1.
    const int shift = i % 64;
    const uint64_t a = random() >> shift;
    const uint64_t r = OrvModel::IntMath::Sqrt64(a);
    ASSERT_LE(static_cast<Wide>(r) * r, a) << a;
    ASSERT_GT(static_cast<Wide>(r + 1) * (r + 1), a) << a;
    // Values that fit in 32 bits also go through Sqrt32, which must give the same root.
    if (a <= 0xFFFFFFFFu) {
      ASSERT_EQ(OrvModel::IntMath::Sqrt32(static_cast<uint32_t>(a)), r) << a;
    }
  }
}

}  // namespace
