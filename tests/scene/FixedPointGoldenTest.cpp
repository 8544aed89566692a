/*
 * Replays rows of inputs and expected results through the integer maths, vector and rotation
 * functions and demands exact equality, with no tolerance. The rows come from the included
 * FixedPointGolden.inc, and each test walks the tables of one group of functions. Where a row has
 * a threw flag, the flag decides whether a result is compared or std::domain_error is expected.
 */
#include "scene/math/IntMath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

using namespace OrvModel;

namespace
{
    // The row types stand before the include because the loops below read its tables as these
    // types.
    struct Div64Row { int64_t a, b, q; };
    struct Div32Row { int32_t a, b, q; };
    struct SqrtRow { int64_t a, root; };
    struct IndexRow { int64_t nom, den; int32_t index; };
    // When threw is set, the loop goes on to the next row after the exception check, so result and
    // nx, ny, nz are not compared.
    struct NormalizeRow { int32_t x, y, z; int64_t result; int32_t nx, ny, nz; bool threw; };
    struct NormalizeToRow { int32_t x, y, z, length, nx, ny, nz; bool threw; };
    struct RotateRow { int32_t x, y, z; int64_t nom, den; int32_t rx, ry, rz; bool threw; };
    struct RotateDegreesRow { int32_t x, y, z, degrees, rx, ry, rz; bool threw; };
    struct Vector2Row { int32_t x, y, nx, ny, maxLength, cx, cy; bool threw; };
    struct Atan2Row { int32_t y, x; int64_t nom; };

#include "scene/FixedPointGolden.inc"
}

TEST(FixedPointGolden, DivisionSquareRootAndTableIndex)
{
    for (const Div64Row& r : kDiv64)
        ASSERT_EQ(IntMath::Divide(r.a, r.b), r.q) << r.a << " / " << r.b;
    for (const Div32Row& r : kDiv32)
        ASSERT_EQ(IntMath::Divide(r.a, r.b), r.q) << r.a << " / " << r.b;
    for (const SqrtRow& r : kSqrt)
        ASSERT_EQ(IntMath::SqrtLong(r.a), r.root) << r.a;
    for (const IndexRow& r : kIndex)
        ASSERT_EQ(SinCosLookupTable::getIndex(r.nom, r.den), r.index) << r.nom << " / " << r.den;
    // Only nom is compared here, so these rows do not pin the denominator.
    for (const Atan2Row& r : kAtan2)
        ASSERT_EQ(IntMath::atan2(r.y, r.x).nom, r.nom) << r.y << ", " << r.x;
}

TEST(FixedPointGolden, NormalizeAndNormalizeTo)
{
    for (const NormalizeRow& r : kNormalize)
    {
        VInt3 v(r.x, r.y, r.z);
        if (r.threw)
        {
            ASSERT_THROW(v.Normalize(), std::domain_error) << v.ToString();
            continue;
        }
        // Normalize both returns a value and rewrites v, so the return value is checked first and
        // the new components after it.
        ASSERT_EQ(v.Normalize(), r.result) << r.x << ", " << r.y << ", " << r.z;
        ASSERT_EQ(v, VInt3(r.nx, r.ny, r.nz)) << r.x << ", " << r.y << ", " << r.z;
    }
    for (const NormalizeToRow& r : kNormalizeTo)
    {
        VInt3 v(r.x, r.y, r.z);
        if (r.threw)
        {
            ASSERT_THROW(v.NormalizeTo(r.length), std::domain_error) << v.ToString();
            continue;
        }
        // The message rebuilds the input from the row, so it shows the starting vector whatever
        // the call did to v.
        ASSERT_EQ(v.NormalizeTo(r.length), VInt3(r.nx, r.ny, r.nz)) << VInt3(r.x, r.y, r.z).ToString() << " to " << r.length;
    }
}

TEST(FixedPointGolden, RotateY)
{
    for (const RotateRow& r : kRotate)
    {
        const VInt3 v(r.x, r.y, r.z);
        const VFactor angle(r.nom, r.den);
        if (r.threw)
        {
            ASSERT_THROW(v.RotateY(angle), std::domain_error) << v.ToString();
            continue;
        }
        ASSERT_EQ(v.RotateY(angle), VInt3(r.rx, r.ry, r.rz)) << v.ToString() << " by " << r.nom << "/" << r.den;
    }
    for (const RotateDegreesRow& r : kRotateDegrees)
    {
        const VInt3 v(r.x, r.y, r.z);
        if (r.threw)
        {
            ASSERT_THROW(v.RotateY(r.degrees), std::domain_error) << v.ToString();
            continue;
        }
        // An integer argument is an angle in degrees, unlike the VFactor fraction in the loop
        // above.
        ASSERT_EQ(v.RotateY(r.degrees), VInt3(r.rx, r.ry, r.rz)) << v.ToString() << " by " << r.degrees;
    }
}

TEST(FixedPointGolden, Vector2NormalizeAndClamp)
{
    for (const Vector2Row& r : kVector2)
    {
        const VInt2 v(r.x, r.y);
        // This check comes before the threw branch: the flag concerns ClampMagnitude alone, and
        // normalized must give its result for every row.
        ASSERT_EQ(v.normalized(), VInt2(r.nx, r.ny)) << v.ToString();
        if (r.threw)
        {
            ASSERT_THROW(VInt2::ClampMagnitude(v, r.maxLength), std::domain_error) << v.ToString();
            continue;
        }
        ASSERT_EQ(VInt2::ClampMagnitude(v, r.maxLength), VInt2(r.cx, r.cy)) << v.ToString() << " to " << r.maxLength;
    }
}
