/*
 * Checks integer rectangle arithmetic, where a rectangle is a corner plus a size that may be
 * negative: containment, overlap, edge setters, ordering and text. Each test stands alone and
 * compares results with values worked out by hand.
 */
#include "scene/math/VRect.h"

#include <gtest/gtest.h>

using namespace OrvModel;

TEST(VRect, ContainsIsHalfOpen)
{
    const VRect r(0, 0, 10, 10);
    struct Case { VInt2 p; bool inside; };
    const Case cases[] = {{{0, 0}, true}, {{9, 9}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-1, 5}, false}, {{5, 5}, true}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(r.Contains(c.p), c.inside) << c.p.ToString();
        // The 3D overload must agree with the 2D one; a depth of 99 lies outside the rectangle's
        // numbers and would show if z were tested.
        EXPECT_EQ(r.Contains(VInt3(c.p.x, c.p.y, 99)), c.inside) << c.p.ToString();
    }
}

TEST(VRect, ContainsWithInverseFlag)
{
    const VRect flipped(10, 10, -10, -10);  // covers (0, 10] on both axes
    EXPECT_FALSE(flipped.Contains(VInt3(5, 5, 0)));
    EXPECT_FALSE(flipped.Contains(VInt3(5, 5, 0), false));
    EXPECT_TRUE(flipped.Contains(VInt3(5, 5, 0), true));
    EXPECT_TRUE(flipped.Contains(VInt3(10, 10, 0), true));
    // A negative width swaps the closed side: the corner at 10 is inside and the far edge at 0 is
    // not.
    EXPECT_FALSE(flipped.Contains(VInt3(0, 5, 0), true));
    EXPECT_TRUE(VRect(0, 0, 10, 10).Contains(VInt3(0, 0, 0), true));
}

TEST(VRect, OverlapsExcludesSharedEdges)
{
    const VRect a(0, 0, 10, 10);
    EXPECT_FALSE(a.Overlaps(VRect(10, 0, 5, 5)));
    EXPECT_FALSE(a.Overlaps(VRect(0, 10, 5, 5)));
    EXPECT_TRUE(a.Overlaps(VRect(9, 9, 5, 5)));
    EXPECT_TRUE(a.Overlaps(VRect(2, 2, 1, 1)));
    // Spans x from -5 to 0, so it only touches the left edge of a.
    EXPECT_FALSE(a.Overlaps(VRect(-5, -5, 5, 20)));
    const VRect flipped(15, 15, -10, -10);  // same area as (5, 5, 10, 10)
    EXPECT_FALSE(a.Overlaps(flipped));
    EXPECT_TRUE(a.Overlaps(flipped, true));
    EXPECT_FALSE(a.Overlaps(flipped, false));
}

TEST(VRect, EdgeAndCenterSetters)
{
    VRect r(10, 20, 30, 40);
    EXPECT_EQ(r.max(), VInt2(40, 60));
    EXPECT_EQ(r.center(), VInt2(25, 40));
    r.xMin(0);  // far edge stays at 40
    EXPECT_EQ(r, VRect(0, 20, 40, 40));
    r.yMin(30);
    EXPECT_EQ(r, VRect(0, 30, 40, 30));
    r.xMax(50);
    r.yMax(35);
    EXPECT_EQ(r, VRect(0, 30, 50, 5));
    // Moves the near corner and keeps the far one at (50, 35), so the size becomes 50-10=40 by
    // 35-31=4.
    r.min(VInt2(10, 31));
    EXPECT_EQ(r, VRect(10, 31, 40, 4));
    r.max(VInt2(11, 41));
    EXPECT_EQ(r, VRect(10, 31, 1, 10));
    // Half of the size is taken in integers: 100-1/2=100 and 100-10/2=95.
    r.center(VInt2(100, 100));
    EXPECT_EQ(r, VRect(100, 95, 1, 10));
    r.x(7);  // moves without resizing
    EXPECT_EQ(r, VRect(7, 95, 1, 10));
    r.position(VInt2(1, 2));
    r.size(VInt2(3, 4));
    EXPECT_EQ(r, VRect(1, 2, 3, 4));
    EXPECT_EQ(r.position(), VInt2(1, 2));
    EXPECT_EQ(r.size(), VInt2(3, 4));
    r.Set(5, 6, 7, 8);
    EXPECT_EQ(r, VRect(5, 6, 7, 8));
    EXPECT_NE(r, VRect(5, 6, 7, 9));
}

TEST(VRect, MinMaxOrderingAndText)
{
    EXPECT_EQ(VRect::MinMaxRect(1, 2, 11, 22), VRect(1, 2, 10, 20));
    // The corner moves by the negative size: 10-4=6 and 20-5=15.
    EXPECT_EQ(VRect::OrderMinMax(VRect(10, 20, -4, -5)), VRect(6, 15, 4, 5));
    EXPECT_EQ(VRect::OrderMinMax(VRect(1, 2, 3, 4)), VRect(1, 2, 3, 4));
    EXPECT_EQ(VRect(0, -3, 10, 10).ToString(), "(x:0.00, y:-3.00, width:10.00, height:10.00)");
}
