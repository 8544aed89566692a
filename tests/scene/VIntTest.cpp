/*
 * Checks the integer fixed-point types VInt, VInt2 and VInt3, in which 1000 units stand for 1.0,
 * and the float conversions beneath them. Two rounding rules run through the cases: floats round
 * halves to the even neighbour, while interpolation by a VFactor or an integer ratio rounds halves
 * away from zero. Plain 32-bit sums and squares wrap, and the Long forms keep the full value.
 * Several vector methods change the object they are called on, so the tests check the object as
 * well as the returned value.
 */
#include "scene/math/IntMath.h"
#include "scene/math/VInt.h"
#include "scene/math/VInt2.h"
#include "scene/math/VInt3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

using namespace OrvModel;

TEST(FixedConversion, BankersRoundingAndRangeChecks)
{
    // Halves go to the even neighbour, so 1.5 and 2.5 both become 2. The last entry is -2^31, the
    // smallest value that still fits.
    struct Case { float value; int32_t expected; };
    const Case cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2}, {-2.5f, -2},
                          {2.4f, 2}, {2.6f, 3}, {-2.6f, -3}, {0.0f, 0}, {-2147483648.0f, std::numeric_limits<int32_t>::min()}};
    for (const Case& c : cases)
        EXPECT_EQ(Fixed::RoundHalfEvenToInt32(c.value), c.expected) << c.value;
    EXPECT_EQ(Fixed::RoundHalfEvenToInt32(2.5), 2);
    EXPECT_EQ(Fixed::RoundHalfEvenToInt32(-3.5), -4);
    // 2147483648 is one past the largest int32.
    EXPECT_THROW(Fixed::RoundHalfEvenToInt32(2147483648.0f), std::overflow_error);
    EXPECT_THROW(Fixed::RoundHalfEvenToInt32(std::nanf("")), std::overflow_error);
    // This tie would round to the even 2147483648, which no longer fits, so the range has to be
    // checked on the rounded value. One lower, the tie goes to 2147483646 and passes.
    EXPECT_THROW(Fixed::RoundHalfEvenToInt32(2147483647.5), std::overflow_error);
    EXPECT_EQ(Fixed::RoundHalfEvenToInt32(2147483646.5), 2147483646);
    // 0.0025f * 1000 is 2.5 in float arithmetic: the tie goes to the even 2.
    EXPECT_EQ(Fixed::FloatToFixed(0.0025f), static_cast<int32_t>(std::nearbyint(0.0025f * 1000.0f)));
    EXPECT_EQ(Fixed::FloatToFixed(1.25f), 1250);
    EXPECT_EQ(Fixed::FloatToFixed(-0.125f), -125);
    // 3.0e6 is itself within range, but 3.0e6 × 1000 is not.
    EXPECT_THROW(Fixed::FloatToFixed(3.0e6f), std::overflow_error);
}

TEST(VInt, ConversionsAndOperators)
{
    // A float is scaled by 1000, while the integer below is taken as raw units: 1.5f gives 1500
    // and 250 stays 250, that is 0.25.
    const VInt a(1.5f);
    EXPECT_EQ(a.i, 1500);
    const VInt b = 250;
    EXPECT_EQ(b.i, 250);
    EXPECT_FLOAT_EQ(a.scalar(), 1.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(b), 0.25f);
    // The cast to an integer yields the raw units, not the whole part 1.
    EXPECT_EQ(static_cast<int64_t>(a), 1500);
    EXPECT_EQ((a + b).i, 1750);
    EXPECT_EQ((a - b).i, 1250);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(VInt(3) == VInt(3));
    EXPECT_EQ(VInt::Min(a, b), b);
    EXPECT_EQ(VInt::Max(a, b), a);
    EXPECT_EQ(a.ToString(), "1.5");
    EXPECT_EQ(std::hash<VInt>{}(a), std::hash<int32_t>{}(1500));
    // Addition wraps at 32 bits and does not throw, unlike the float conversion.
    EXPECT_EQ((VInt(std::numeric_limits<int32_t>::max()) + VInt(1)).i, std::numeric_limits<int32_t>::min());
}

TEST(VInt2, RotateByQuarterTurns)
{
    const VInt2 v(3, 7);
    struct Case { int32_t r; VInt2 expected; };
    // One step maps (x, y) to (y, -x), and whole turns drop out, so 5 acts like 1. -4 has
    // remainder 0 and is accepted; -1 and -7 leave a negative remainder and are refused.
    const Case cases[] = {{0, {3, 7}}, {1, {7, -3}}, {2, {-3, -7}}, {3, {-7, 3}}, {4, {3, 7}}, {5, {7, -3}}, {-4, {3, 7}}};
    for (const Case& c : cases)
        EXPECT_EQ(VInt2::Rotate(v, c.r), c.expected) << c.r;
    EXPECT_THROW(VInt2::Rotate(v, -1), std::invalid_argument);
    EXPECT_THROW(VInt2::Rotate(v, -7), std::invalid_argument);
}

TEST(VInt2, LengthsProductsAndNormalising)
{
    // A 3-4-5 triangle, so the length is exactly 5000. Normalising sets the length to 1000 units:
    // 3000 × 1000 / 5000 = 600.
    const VInt2 v(3000, 4000);
    EXPECT_EQ(v.sqrMagnitude(), 25000000);
    EXPECT_EQ(v.sqrMagnitudeLong(), 25000000);
    EXPECT_EQ(v.magnitude(), 5000);
    EXPECT_EQ(v.normalized(), VInt2(600, 800));
    EXPECT_EQ(v, VInt2(3000, 4000));  // normalized copies
    // A zero vector has no direction and a length of 0 to divide by; it must stay as it is.
    VInt2 zero;
    zero.Normalize();
    EXPECT_EQ(zero, VInt2::zero);
    const VInt2 big(50000, 50000);
    // 5000000000 - 2^32 = 705032704 is what remains in 32 bits.
    EXPECT_EQ(big.sqrMagnitude(), static_cast<int32_t>(static_cast<uint32_t>(5000000000LL)));  // 32-bit wraps
    EXPECT_EQ(big.sqrMagnitudeLong(), 5000000000LL);
    EXPECT_EQ(VInt2::Dot(VInt2(2, 3), VInt2(4, -5)), -7);
    EXPECT_EQ(VInt2::DotLong(big, big), 5000000000LL);
    // The determinant is a.x × b.y - a.y × b.x, so swapping the operands flips its sign.
    EXPECT_EQ(VInt2::DetLong(VInt2(1, 0), VInt2(0, 1)), 1);
    EXPECT_EQ(VInt2::DetLong(VInt2(0, 1), VInt2(1, 0)), -1);
    EXPECT_EQ(VInt2::ClampMagnitude(v, 1000), VInt2(600, 800));
    // A length equal to the limit is not clamped. In the next case the length 5000 is twice the
    // limit, so both components are halved and keep their signs.
    EXPECT_EQ(VInt2::ClampMagnitude(v, 5000), v);
    EXPECT_EQ(VInt2::ClampMagnitude(VInt2(-3000, 4000), 2500), VInt2(-1500, 2000));
}

TEST(VInt2, ComponentsConversionsAndText)
{
    EXPECT_EQ(VInt2::Min(VInt2(1, 9), VInt2(5, 2)), VInt2(1, 2));
    EXPECT_EQ(VInt2::Max(VInt2(1, 9), VInt2(5, 2)), VInt2(5, 9));
    VInt2 m(1, 9);
    // The member forms change the vector in place, unlike the static ones above, which return a
    // new vector.
    m.Min(VInt2(5, 2));
    EXPECT_EQ(m, VInt2(1, 2));
    m.Max(VInt2(3, 0));
    EXPECT_EQ(m, VInt2(3, 2));
    // Takes x and z and drops y; the way back fills y with 0.
    EXPECT_EQ(VInt2::FromInt3XZ(VInt3(1, 2, 3)), VInt2(1, 3));
    EXPECT_EQ(VInt2::ToInt3XZ(VInt2(1, 3)), VInt3(1, 0, 3));
    EXPECT_EQ(VInt2(Vector2f{1.5f, -0.25f}), VInt2(1500, -250));
    const Vector2f f = static_cast<Vector2f>(VInt2(1500, -250));
    EXPECT_FLOAT_EQ(f.x, 1.5f);
    EXPECT_FLOAT_EQ(f.y, -0.25f);
    EXPECT_EQ(VInt2(1, 2) + VInt2(3, 4), VInt2(4, 6));
    EXPECT_EQ(VInt2(1, 2) - VInt2(3, 4), VInt2(-2, -2));
    EXPECT_EQ(-VInt2(1, -2), VInt2(-1, 2));
    EXPECT_EQ(VInt2(1, -2) * 3, VInt2(3, -6));
    EXPECT_EQ(VInt2(12, -3).ToString(), "(12, -3)");
    // The hash is x × 49157 + y × 98317 in 32 bits. The next line checks that a large product
    // wraps.
    EXPECT_EQ(VInt2(1, 2).GetHashCode(), 49157 + 2 * 98317);
    EXPECT_EQ(VInt2(100000, 0).GetHashCode(), static_cast<int32_t>(static_cast<uint32_t>(4915700000LL)));
    // Equal vectors count once, and (2, 1) is distinct from (1, 2).
    std::unordered_set<VInt2> set{VInt2(1, 2), VInt2(1, 2), VInt2(2, 1)};
    EXPECT_EQ(set.size(), 2u);
}

TEST(VInt3, IndexerConstantsAndConversions)
{
    VInt3 v(1, 2, 3);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 3);
    // Indices other than 0 and 1 reach z instead of failing: 7 reads it, and -1 below writes it.
    EXPECT_EQ(v[7], 3);
    v[0] = 10;
    v[-1] = 30;
    EXPECT_EQ(v, VInt3(10, 2, 30));
    // One means 1000 units per axis, not the integer 1.
    EXPECT_EQ(VInt3::one, VInt3(1000, 1000, 1000));
    EXPECT_EQ(VInt3::half, VInt3(500, 500, 500));
    EXPECT_EQ(VInt3::Precision, 1000);
    EXPECT_EQ(VInt3(Vector3f{1.5f, -2.0f, 0.001f}), VInt3(1500, -2000, 1));
    const Vector3f f = VInt3(1500, -2000, 1).vec3();
    EXPECT_FLOAT_EQ(f.x, 1.5f);
    EXPECT_FLOAT_EQ(f.y, -2.0f);
    EXPECT_FLOAT_EQ(static_cast<Vector3f>(VInt3(0, 0, 250)).z, 0.25f);
    EXPECT_EQ(VInt3(1, 2, 3).xz(), VInt2(1, 3));
    EXPECT_EQ(VInt3(1, -2, 3).ToString(), "( 1, -2, 3)");
    const std::string text = VInt3(4, 5, 6);
    EXPECT_EQ(text, "( 4, 5, 6)");
    // Each component is multiplied by its own constant and the products are joined with XOR, so
    // with y and z at 0 only 2 × 73856093 remains.
    EXPECT_EQ(VInt3(1, 1, 1).GetHashCode(), 73856093 ^ 19349663 ^ 83492791);
    EXPECT_EQ(VInt3(2, 0, 0).GetHashCode(), 147712186);
}

TEST(VInt3, Magnitudes)
{
    // 2000² + 3000² + 6000² = 49000000, whose root is exactly 7000.
    const VInt3 v(2000, 3000, 6000);
    EXPECT_EQ(v.magnitude(), 7000);
    EXPECT_EQ(v.costMagnitude(), 7000);
    // The 2D forms ignore y; the 99 would otherwise disturb the 3-4-5 length.
    EXPECT_EQ(VInt3(3000, 99, 4000).magnitude2D(), 5000);
    EXPECT_FLOAT_EQ(v.worldMagnitude(), 7.0f);
    EXPECT_DOUBLE_EQ(v.sqrMagnitude(), 49000000.0);
    EXPECT_EQ(v.sqrMagnitudeLong(), 49000000);
    EXPECT_EQ(VInt3(3000, 99, 4000).sqrMagnitudeLong2D(), 25000000);
    // 2500000000 does not fit in a signed 32-bit integer and comes out negative.
    EXPECT_EQ(VInt3(50000, 0, 0).unsafeSqrMagnitude(), static_cast<int32_t>(static_cast<uint32_t>(2500000000LL)));
    EXPECT_FLOAT_EQ(v.safeMagnitude(), 7000.0f);
    // The units differ between these two: safeMagnitude is in raw units, 7000, while
    // safeSqrMagnitude is in whole units, 7 × 7 = 49.
    EXPECT_FLOAT_EQ(v.safeSqrMagnitude(), 49.0f);
    EXPECT_EQ(VInt3(-1, 2, -3).abs(), VInt3(1, 2, 3));
    VInt3 h(5, -3, 4);
    // Halves the vector itself and returns the result. Odd values round down, 5 to 2 and -3 to -2,
    // not toward zero.
    EXPECT_EQ(h.DivBy2(), VInt3(2, -2, 2));
    EXPECT_EQ(h, VInt3(2, -2, 2));
    EXPECT_EQ(VInt3(3000, 0, 0).XZSqrMagnitude(VInt3(0, 7, 4000)), 25000000);
    EXPECT_TRUE(VInt3(1, 2, 3).IsEqualXZ(VInt3(1, 9, 3)));
    EXPECT_FALSE(VInt3(1, 2, 3).IsEqualXZ(VInt3(1, 2, 4)));
}

TEST(VInt3, ProductsAndAngles)
{
    // The product is divided by 1000 so that two unit vectors give a unit vector again: 1000 ×
    // 1000 / 1000.
    EXPECT_EQ(VInt3::Cross(VInt3::right, VInt3::up), VInt3::forward);
    EXPECT_EQ(VInt3::Cross(VInt3::up, VInt3::right), -VInt3::forward);
    EXPECT_EQ(VInt3::Cross(VInt3(1500, 0, 0), VInt3(0, 1, 0)), VInt3(0, 0, 2));  // 1.5 rounds up
    EXPECT_EQ(VInt3::Dot(VInt3(1, 2, 3), VInt3(4, 5, 6)), 32);
    EXPECT_EQ(VInt3::DotLong(VInt3(100000, 0, 0), VInt3(100000, 0, 0)), 10000000000LL);
    EXPECT_EQ(VInt3::DotXZLong(VInt3(2, 100, 3), VInt3(4, 100, 5)), 23);
    // Angles are in radians as a fraction over 10000, so a right angle is 15708/10000.
    EXPECT_EQ(VInt3::AngleInt(VInt3::right, VInt3::forward), VFactor(15708, 10000));
    EXPECT_EQ(VInt3::AngleInt(VInt3::right, VInt3(2000, 0, 0)), VFactor(0, 10000));
    EXPECT_EQ(VInt3::AngleInt(VInt3::right, VInt3(-2000, 0, 0)), VFactor(31416, 10000));
    EXPECT_NEAR(VInt3::Angle(VInt3::right, VInt3::forward), 1.5707964f, 1e-6f);
    EXPECT_NEAR(VInt3::Angle(VInt3(1000, 0, 1000), VInt3::forward), 0.7853982f, 1e-3f);
    EXPECT_EQ(VInt3(1, 2, 3) * VInt3(4, 5, 6), VInt3(4, 10, 18));
    EXPECT_EQ(VInt3(1, 2, 3) * 3, VInt3(3, 6, 9));
    EXPECT_EQ(VInt3(1, 3, 5) * 0.5f, VInt3(0, 2, 2));  // halves to even
    EXPECT_EQ(VInt3(1, 3, 5) * 0.5, VInt3(0, 2, 2));
    EXPECT_EQ(VInt3(1, 3, -5) / 2.0f, VInt3(0, 2, -2));
    // Scales per axis by plain floats, without the factor 1000: 3 × 0.5 = 1.5 goes to 2 and 5 × 2
    // is 10.
    EXPECT_EQ(VInt3(1000, 3, 5) * Vector3f({0.5f, 0.5f, 2.0f}), VInt3(500, 2, 10));
    EXPECT_EQ(VInt3(2, 4, 6) - VInt3(1, 1, 1), VInt3(1, 3, 5));
    EXPECT_TRUE(VInt3(1, 2, 3).Equals(VInt3(1, 2, 3)));
    EXPECT_TRUE(VInt3(1, 2, 3) != VInt3(1, 2, 4));
    // Maps (x, y, z) to (z, y, -x), a quarter turn in the XZ plane that leaves y alone.
    EXPECT_EQ(VInt3(1, 2, 3).Normal2D(), VInt3(3, 2, -1));
}

TEST(VInt3, NormalisingAndMoving)
{
    VInt3 a(3, 0, 4);
    // Returns the scaled vector and also stores it in the object, as the next line checks.
    EXPECT_EQ(a.NormalizeTo(1000), VInt3(600, 0, 800));
    EXPECT_EQ(a, VInt3(600, 0, 800));
    // Tiny vectors are scaled up first so the integer length keeps its precision.
    EXPECT_EQ(VInt3(1, 0, 1).NormalizeTo(1000), VInt3(709, 0, 709));
    VInt3 zero;
    EXPECT_EQ(zero.NormalizeTo(1000), VInt3::zero);
    VInt3 b(3000, 0, 4000);
    // Normalize returns the length from before the change, whereas NormalizeTo returns the vector.
    EXPECT_EQ(b.Normalize(), 5000);
    EXPECT_EQ(b, VInt3(600, 0, 800));
    EXPECT_EQ(zero.Normalize(), 0);
    EXPECT_EQ(zero, VInt3::zero);
    EXPECT_EQ(VInt3::MoveTowards(VInt3::zero, VInt3(10000, 0, 0), 1000), VInt3(1000, 0, 0));
    // Only 895 units remain, less than the step of 1000, so the move ends on the target and does
    // not overshoot.
    EXPECT_EQ(VInt3::MoveTowards(VInt3(5, 5, 5), VInt3(5, 5, 900), 1000), VInt3(5, 5, 900));
    // The way is (0, 3000, 4000) with length 5000. A step of 500 is a tenth of it, (0, 300, 400).
    EXPECT_EQ(VInt3::MoveTowards(VInt3(1000, 0, 0), VInt3(1000, 3000, 4000), 500), VInt3(1000, 300, 400));
}

TEST(VInt3, NormalisingTheLargestVectorsKeepsDirectionAndLength)
{
    // Sums of squares past 2^62 and 2^63, and components whose 100-fold passes 32 bits: every
    // vector within the +-2^30 range normalises like a small one.
    constexpr int32_t Big = 1 << 30;
    // The returned length drops its fraction: 9700000 × √3 is about 16800892.8 and gives 16800892.
    // The unit components do too, 577.35 to 577.
    struct NormalizeCase { VInt3 v; int64_t length; VInt3 unit; };
    const NormalizeCase normalizeCases[] = {
        {VInt3(9'700'000, 9'700'000, 9'700'000), 16'800'892, VInt3(577, 577, 577)},
        {VInt3(13'700'000, 13'700'000, 13'700'000), 23'729'096, VInt3(577, 577, 577)},
        {VInt3(Big, Big, Big), 1'859'775'393, VInt3(577, 577, 577)},
        {VInt3(-Big, Big, -Big), 1'859'775'393, VInt3(-577, 577, -577)},
        {VInt3(Big, 0, 0), Big, VInt3(1000, 0, 0)},
        {VInt3(Big, 3, -Big / 2), 1'200'479'854, VInt3(894, 0, -447)},
    };
    for (const auto& c : normalizeCases)
    {
        // A copy, because Normalize overwrites the vector and the failure message still needs the
        // input.
        VInt3 v = c.v;
        EXPECT_EQ(v.Normalize(), c.length) << c.v.ToString();
        EXPECT_EQ(v, c.unit) << c.v.ToString();
    }
    struct NormalizeToCase { VInt3 v; VInt3 unit; };
    const NormalizeToCase normalizeToCases[] = {
        {VInt3(30'000'000, 0, 0), VInt3(1000, 0, 0)},
        {VInt3(30'000'000, 40'000'000, 0), VInt3(600, 800, 0)},
        {VInt3(Big, Big, Big), VInt3(577, 577, 577)},
        {VInt3(-Big, 0, Big - 1), VInt3(-707, 0, 707)},
    };
    for (const auto& c : normalizeToCases)
    {
        VInt3 v = c.v;
        EXPECT_EQ(v.NormalizeTo(1000), c.unit) << c.v.ToString();
    }
    // Along a diagonal each axis gets 1000 / √2, about 707.1, which is cut to 707.
    EXPECT_EQ(VInt3::MoveTowards(VInt3::zero, VInt3(Big, 0, Big), 1000), VInt3(707, 0, 707));
}

TEST(VInt3, RotateYAboutTheVerticalAxis)
{
    // A positive angle turns right toward -forward and forward toward right.
    EXPECT_EQ(VInt3::right.RotateY(90), VInt3(0, 0, -1000));
    EXPECT_EQ(VInt3::forward.RotateY(90), VInt3(1000, 0, 0));
    EXPECT_EQ(VInt3::right.RotateY(180), VInt3(-1000, 0, 0));
    EXPECT_EQ(VInt3(2000, 500, 0).RotateY(0), VInt3(1000, 0, 0));  // flattened and set to length 1000
    // The fraction overload takes radians: 31416/20000 is half of pi and has to match the integer
    // overload's 90 degrees.
    EXPECT_EQ(VInt3::right.RotateY(VFactor(31416, 20000)), VInt3::right.RotateY(90));
    const VInt3 r = VInt3::forward.RotateY(45);
    // The exact value is about 707.1; the tolerance leaves room for rounding in the sine and
    // cosine.
    EXPECT_NEAR(r.x, 707, 2);
    EXPECT_NEAR(r.z, 707, 2);
    EXPECT_EQ(r.y, 0);
}

TEST(VInt3, LerpForms)
{
    const VInt3 a(0, 1000, -1000), b(1000, 3000, 1000);
    EXPECT_EQ(VInt3::Lerp(a, b, VFactor(1, 2)), VInt3(500, 2000, 0));
    // The ratio is given as two integers, 1 of 4: 0 + 1000 / 4 = 250, 1000 + 2000 / 4 = 1500,
    // -1000 + 2000 / 4 = -500.
    EXPECT_EQ(VInt3::Lerp(a, b, 1, 4), VInt3(250, 1500, -500));
    EXPECT_EQ(VInt3::Lerp(a, b, 0.25f), VInt3(250, 1500, -500));
    EXPECT_EQ(VInt3::Lerp(VInt3(0, 0, 0), VInt3(3, 5, -3), VFactor(1, 2)), VInt3(2, 3, -2));  // halves away from zero
    EXPECT_EQ(VInt3::Lerp(VInt3(0, 0, 0), VInt3(3, 5, -3), 0.5f), VInt3(2, 2, -2));           // halves to even
    EXPECT_EQ(VInt3::Lerp(VInt3(0, 0, 0), VInt3(3, 5, -3), 1, 2), VInt3(2, 3, -2));
    // The distance between the ends is 4000000000, beyond 32 bits, so the difference must be taken
    // in a wider type for the midpoint to be 0.
    EXPECT_EQ(VInt3::Lerp(VInt3(-2000000000, 0, 0), VInt3(2000000000, 0, 0), VFactor(1, 2)), VInt3(0, 0, 0));
}
