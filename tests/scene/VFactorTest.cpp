/*
 * Checks VFactor, a fraction of two 64-bit integers, nom over den, that may be unreduced and may
 * have a negative denominator. Comparisons go by value and not by the stored pair, while the
 * arithmetic tests look at nom and den directly to pin down how results are formed. Multiplying an
 * integer or an integer vector by a fraction gives rounded integers again. The last test covers
 * strip, which shrinks both sides without changing the ratio in the cases used.
 */
#include "scene/math/IntMath.h"
#include "scene/math/VFactor.h"

#include <gtest/gtest.h>

using namespace OrvModel;

// The table states only less and equal for each pair; the expected results of the other operators
// follow from those two.
TEST(VFactor, OrderingBetweenFractionsHonoursDenominatorSigns)
{
    // Both operands may have a negative denominator. Comparing by cross products without regard to
    // that sign would turn the order around, as in 1/-2 against 1/3.
    struct Case { VFactor a, b; bool less, equal; };
    const Case cases[] = {
        {VFactor(1, 2), VFactor(2, 3), true, false},
        {VFactor(2, 3), VFactor(1, 2), false, false},
        {VFactor(1, 2), VFactor(2, 4), false, true},
        {VFactor(1, -2), VFactor(1, 3), true, false},   // -1/2 < 1/3
        {VFactor(1, 3), VFactor(1, -2), false, false},
        {VFactor(-1, -2), VFactor(1, 3), false, false}, // 1/2 > 1/3
        {VFactor(1, -2), VFactor(-1, 2), false, true},
        {VFactor(1, -3), VFactor(1, -2), false, false}, // -1/3 > -1/2
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.a.ToString() + " vs " + c.b.ToString());
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        EXPECT_EQ(c.a <= c.b, c.less || c.equal);
        EXPECT_EQ(c.a > c.b, !c.less && !c.equal);
        EXPECT_EQ(c.a >= c.b, !c.less);
        EXPECT_EQ(c.a.Equals(c.b), c.equal);
    }
}

TEST(VFactor, ComparisonWithIntegers)
{
    EXPECT_TRUE(VFactor(1, -2) < 0);
    EXPECT_FALSE(VFactor(1, -2) > 0);
    EXPECT_TRUE(VFactor(1, 2) > 0);
    EXPECT_TRUE(VFactor(1, 2) < 1);
    // Two negative signs cancel, so -6/-3 is exactly 2, while -7/-3 is about 2.33 and therefore
    // greater.
    EXPECT_TRUE(VFactor(-6, -3) == 2);
    EXPECT_TRUE(VFactor(-6, -3) <= 2);
    EXPECT_TRUE(VFactor(-6, -3) >= 2);
    EXPECT_TRUE(VFactor(-7, -3) > 2);
    EXPECT_TRUE(VFactor(7, 3) != 2);
    // Large values compare exactly instead of wrapping.
    EXPECT_TRUE(VFactor(std::numeric_limits<int64_t>::max(), 1) > 4611686018427387904LL);
    // The cross products are 2^62 - 1 and 2^62. They differ by one, which a double with its 53-bit
    // significand could not show.
    EXPECT_TRUE(VFactor(1, 1LL << 62) < VFactor(1, (1LL << 62) - 1));
}

TEST(VFactor, ConversionsAndPredicates)
{
    // roundInt goes to the nearest integer, 3.5 to 4 and -3.5 to -4, whereas integer drops the
    // fraction and gives 3 and -3.
    EXPECT_EQ(VFactor(7, 2).roundInt(), 4);
    EXPECT_EQ(VFactor(-7, 2).roundInt(), -4);
    EXPECT_EQ(VFactor(7, 2).integer(), 3);
    EXPECT_EQ(VFactor(-7, 2).integer(), -3);
    // The constant is held to four decimals, so the expected value is 3.1416 and not a closer one.
    EXPECT_FLOAT_EQ(VFactor::pi.single(), 3.1416f);
    EXPECT_EQ(VFactor(1, 2).ToString(), "0.5");
    EXPECT_EQ(VFactor::pi.ToString(), "3.1416");
    EXPECT_THROW(VFactor(1, 0).roundInt(), std::domain_error);
    EXPECT_THROW(VFactor(1, 0).integer(), std::domain_error);

    // The sign depends on both parts: -1/-2 is positive, 1/-2 is negative, and 0/-2 is zero
    // without being negative.
    struct Case { VFactor f; bool positive, negative, zero; };
    const Case cases[] = {{VFactor(1, 2), true, false, false}, {VFactor(-1, -2), true, false, false},
                          {VFactor(-1, 2), false, true, false}, {VFactor(1, -2), false, true, false},
                          {VFactor(0, -2), false, false, true}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.f.IsPositive(), c.positive) << c.f.ToString();
        EXPECT_EQ(c.f.IsNegative(), c.negative) << c.f.ToString();
        EXPECT_EQ(c.f.IsZero(), c.zero) << c.f.ToString();
    }
    // Swaps the two parts, 3/7 to 7/3.
    const VFactor inv = VFactor(3, 7).Inverse();
    EXPECT_EQ(inv.nom, 7);
    EXPECT_EQ(inv.den, 3);
}

TEST(VFactor, Arithmetic)
{
    // Cross-multiplied over the product of the denominators: (1 × 3 + 1 × 2) / (2 × 3) = 5/6.
    const VFactor sum = VFactor(1, 2) + VFactor(1, 3);
    EXPECT_EQ(sum.nom, 5);
    EXPECT_EQ(sum.den, 6);
    const VFactor diff = VFactor(1, 2) - VFactor(1, 3);
    EXPECT_EQ(diff.nom, 1);
    EXPECT_EQ(diff.den, 6);
    // An integer is brought to the fraction's denominator first: (1 + 1 × 2) / 2 has nom 3.
    EXPECT_EQ((VFactor(1, 2) + 1).nom, 3);
    EXPECT_EQ((VFactor(1, 2) - 1).nom, -1);
    EXPECT_EQ((VFactor(1, 2) * 3).nom, 3);
    // Division by an integer multiplies the denominator, 2 × 3 = 6.
    EXPECT_EQ((VFactor(1, 2) / 3).den, 6);
    EXPECT_EQ((-VFactor(1, 2)).nom, -1);
    // An integer times a fraction is a rounded integer: 3.5 becomes 4.
    EXPECT_EQ(7 * VFactor(1, 2), 4);
    EXPECT_EQ(-7 * VFactor(1, 2), -4);
    // The intermediate product 6000000000 exceeds 32 bits although the result fits again, so it
    // has to be formed in a wider type.
    EXPECT_EQ(2000000000 * VFactor(3, 4), 1500000000);
    // Each component is rounded on its own: -1.5 gives -2 and 3.5 gives 4. Dividing by 2/1 must
    // give the same.
    EXPECT_EQ(VInt3(1000, -3, 7) * VFactor(1, 2), VInt3(500, -2, 4));
    EXPECT_EQ(VInt3(1000, -3, 7) / VFactor(2, 1), VInt3(500, -2, 4));
    EXPECT_EQ(VInt2(1000, -3) * VFactor(1, 2), VInt2(500, -2));
    EXPECT_EQ(VInt2(1000, -3) / VFactor(2, 1), VInt2(500, -2));
    EXPECT_EQ(VFactor::twoPi, VFactor::pi * 2);
    EXPECT_EQ(VFactor::one, 1);
    EXPECT_EQ(VFactor::zero, 0);
}

TEST(VFactor, StripHalvesUntilOneSideIsSmall)
{
    // Both sides carry the factor 2^40, so halving them together loses nothing and the value stays
    // 1/3.
    VFactor big(int64_t{1} << 40, int64_t{3} << 40);
    big.strip();
    EXPECT_LE(big.den, VFactor::upper_ * 2);
    EXPECT_LE(big.nom, VFactor::upper_);
    EXPECT_EQ(big, VFactor(1, 3));

    // Has a negative numerator, so the size check must look at its magnitude.
    VFactor negative(-(int64_t{1} << 50), int64_t{1} << 52);
    negative.strip();
    EXPECT_EQ(negative, VFactor(-1, 4));
    EXPECT_LE(negative.den, VFactor::upper_ * 8);

    VFactor small(100, int64_t{1} << 60);  // one side already small: unchanged
    small.strip();
    EXPECT_EQ(small.nom, 100);
    EXPECT_EQ(small.den, int64_t{1} << 60);

    // The smallest int64 has no positive counterpart in 64 bits, so the magnitude cannot be had by
    // plain negation. The ratio must still come out as 1.
    VFactor extreme(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min());
    extreme.strip();
    EXPECT_EQ(extreme, VFactor(1, 1));
}
