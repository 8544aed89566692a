/*
 * Integer 2D vector arithmetic: lengths, products, quarter turns, rescaling and the mapping to and
 * from the XZ plane of VInt3. Normalize and ClampMagnitude take a length from the 64-bit sum of
 * squares, then rescale each component through IntMath::Divide. The 32-bit sums and products wrap
 * on overflow.
 */
#include "scene/math/VInt2.h"

#include "scene/math/IntMath.h"
#include "scene/math/VInt3.h"

#include <algorithm>

namespace OrvModel
{
    using Fixed::WrapAdd;
    using Fixed::WrapMul;
    using Fixed::WrapSub;

    int32_t VInt2::sqrMagnitude() const { return WrapAdd(WrapMul(x, x), WrapMul(y, y)); }

    int64_t VInt2::sqrMagnitudeLong() const
    {
        // Widening before the multiplication keeps each square exact, at most 2^62.
        return WrapAdd(static_cast<int64_t>(x) * x, static_cast<int64_t>(y) * y);
    }

    int32_t VInt2::magnitude() const { return IntMath::Sqrt(sqrMagnitudeLong()); }

    VInt2 VInt2::normalized() const
    {
        VInt2 copy = *this;
        copy.Normalize();
        return copy;
    }

    int32_t VInt2::Dot(const VInt2& a, const VInt2& b) { return WrapAdd(WrapMul(a.x, b.x), WrapMul(a.y, b.y)); }

    int64_t VInt2::DotLong(const VInt2& a, const VInt2& b)
    {
        return WrapAdd(static_cast<int64_t>(a.x) * b.x, static_cast<int64_t>(a.y) * b.y);
    }

    int64_t VInt2::DetLong(const VInt2& a, const VInt2& b)
    {
        // The sign tells the turn from a to b: (1, 0) and (0, 1) give 1, swapped they give -1.
        return WrapSub(static_cast<int64_t>(a.x) * b.y, static_cast<int64_t>(a.y) * b.x);
    }

    VInt2 VInt2::Rotate(const VInt2& v, int32_t r)
    {
        // The remainder keeps the sign of r, so 5 acts as 1 and turns (3, 4) into (4, -3), -4
        // passes as 0, and -1 throws.
        const int32_t k = r % 4;
        if (k < 0)
            throw std::invalid_argument("VInt2.Rotate: quarter-turn count " + std::to_string(r) + " has a negative remainder");
        const auto m = [k](int n) { return Rotations[static_cast<size_t>(k * 4 + n)]; };
        return VInt2(WrapAdd(WrapMul(m(0), v.x), WrapMul(m(1), v.y)), WrapAdd(WrapMul(m(2), v.x), WrapMul(m(3), v.y)));
    }

    VInt2 VInt2::Min(const VInt2& a, const VInt2& b) { return VInt2(std::min(a.x, b.x), std::min(a.y, b.y)); }

    VInt2 VInt2::Max(const VInt2& a, const VInt2& b) { return VInt2(std::max(a.x, b.x), std::max(a.y, b.y)); }

    void VInt2::Min(const VInt2& r) { *this = Min(*this, r); }

    void VInt2::Max(const VInt2& r) { *this = Max(*this, r); }

    VInt2 VInt2::FromInt3XZ(const VInt3& p) { return VInt2(p.x, p.z); }

    VInt3 VInt2::ToInt3XZ(const VInt2& q) { return VInt3(q.x, 0, q.y); }

    void VInt2::Normalize()
    {
        // The factor 100 keeps two more decimal digits of the length: (1, 1) gets the root 141
        // instead of 1, which gives 709 per component rather than 1000.
        const VInt2 scaled(WrapMul(x, 100), WrapMul(y, 100));
        const int64_t len = IntMath::Sqrt(scaled.sqrMagnitudeLong());
        if (len == 0)
            return;
        x = static_cast<int32_t>(IntMath::Divide(static_cast<int64_t>(scaled.x) * 1000, len));
        y = static_cast<int32_t>(IntMath::Divide(static_cast<int64_t>(scaled.y) * 1000, len));
    }

    VInt2 VInt2::ClampMagnitude(const VInt2& v, int32_t maxLength)
    {
        const int64_t sqr = v.sqrMagnitudeLong();
        if (sqr <= static_cast<int64_t>(maxLength) * maxLength)
            return v;
        // sqr exceeds a square here, so len is not zero. For (3000, 4000) and maxLength 1000 it is
        // 5000, and the result is (600, 800).
        const int32_t len = IntMath::Sqrt(sqr);
        return VInt2(IntMath::Divide(WrapMul(v.x, maxLength), len), IntMath::Divide(WrapMul(v.y, maxLength), len));
    }

    VInt2 operator*(const VInt2& v, const VFactor& f) { return IntMath::Divide(v, f.nom, f.den); }

    VInt2 operator/(const VInt2& v, const VFactor& f) { return IntMath::Divide(v, f.den, f.nom); }
}
