#include "scene/math/VInt3.h"

#include "scene/math/IntMath.h"

#include <algorithm>
#include <cmath>

namespace OrvModel
{
    using Fixed::RoundHalfEvenToInt32;
    using Fixed::WrapAdd;
    using Fixed::WrapMul;
    using Fixed::WrapNeg;
    using Fixed::WrapSub;

    namespace
    {
        int64_t Square(int32_t v) { return static_cast<int64_t>(v) * v; }
        int64_t Product(int32_t a, int32_t b) { return static_cast<int64_t>(a) * b; }
    }

    VInt3::VInt3(const Vector3f& v) : x(Fixed::FloatToFixed(v.x)), y(Fixed::FloatToFixed(v.y)), z(Fixed::FloatToFixed(v.z)) {}

    int32_t VInt3::magnitude() const { return IntMath::Sqrt(sqrMagnitudeLong()); }

    int32_t VInt3::magnitude2D() const { return IntMath::Sqrt(sqrMagnitudeLong2D()); }

    float VInt3::worldMagnitude() const { return static_cast<float>(std::sqrt(sqrMagnitude()) * 0.001); }

    double VInt3::sqrMagnitude() const
    {
        const double dx = x;
        const double dy = y;
        const double dz = z;
        return dx * dx + dy * dy + dz * dz;
    }

    int64_t VInt3::sqrMagnitudeLong() const { return WrapAdd(WrapAdd(Square(x), Square(y)), Square(z)); }

    int64_t VInt3::sqrMagnitudeLong2D() const { return WrapAdd(Square(x), Square(z)); }

    int32_t VInt3::unsafeSqrMagnitude() const { return WrapAdd(WrapAdd(WrapMul(x, x), WrapMul(y, y)), WrapMul(z, z)); }

    VInt3 VInt3::abs() const
    {
        const auto a = [](int32_t v) { return v < 0 ? WrapNeg(v) : v; };
        return VInt3(a(x), a(y), a(z));
    }

    float VInt3::safeMagnitude() const { return static_cast<float>(std::sqrt(sqrMagnitude())); }

    float VInt3::safeSqrMagnitude() const
    {
        const float fx = static_cast<float>(x) * 0.001f;
        const float fy = static_cast<float>(y) * 0.001f;
        const float fz = static_cast<float>(z) * 0.001f;
        const float sx = fx * fx;
        const float sy = fy * fy;
        const float sz = fz * fz;
        return sx + sy + sz;
    }

    VInt3 VInt3::DivBy2()
    {
        x >>= 1;
        y >>= 1;
        z >>= 1;
        return *this;
    }

    int32_t VInt3::Dot(const VInt3& a, const VInt3& b)
    {
        return WrapAdd(WrapAdd(WrapMul(a.x, b.x), WrapMul(a.y, b.y)), WrapMul(a.z, b.z));
    }

    int64_t VInt3::DotLong(const VInt3& a, const VInt3& b)
    {
        return WrapAdd(WrapAdd(Product(a.x, b.x), Product(a.y, b.y)), Product(a.z, b.z));
    }

    int64_t VInt3::DotXZLong(const VInt3& a, const VInt3& b) { return WrapAdd(Product(a.x, b.x), Product(a.z, b.z)); }

    VInt3 VInt3::Cross(const VInt3& a, const VInt3& b)
    {
        const auto det = [](int32_t p, int32_t q, int32_t r, int32_t s) {
            return IntMath::Divide(WrapSub(WrapMul(p, q), WrapMul(r, s)), 1000);
        };
        return VInt3(det(a.y, b.z, a.z, b.y), det(a.z, b.x, a.x, b.z), det(a.x, b.y, a.y, b.x));
    }

    float VInt3::Angle(const VInt3& a, const VInt3& b)
    {
        const double lengths = static_cast<double>(IntMath::Sqrt(a.sqrMagnitudeLong())) * IntMath::Sqrt(b.sqrMagnitudeLong());
        const double cosine = std::clamp(static_cast<double>(Dot(a, b)) / lengths, -1.0, 1.0);
        return static_cast<float>(std::acos(cosine));
    }

    VFactor VInt3::AngleInt(const VInt3& a, const VInt3& b)
    {
        const int64_t lengths = static_cast<int64_t>(IntMath::Sqrt(a.sqrMagnitudeLong())) * IntMath::Sqrt(b.sqrMagnitudeLong());
        return IntMath::acos(Dot(a, b), lengths);
    }

    VInt3 VInt3::MoveTowards(const VInt3& from, const VInt3& to, int32_t dt)
    {
        VInt3 d = to - from;
        if (d.sqrMagnitudeLong() > WrapMul(dt, dt))
            return from + d.NormalizeTo(dt);
        return to;
    }

    VInt3 VInt3::Normal2D() const { return VInt3(z, y, WrapNeg(x)); }

    VInt3 VInt3::NormalizeTo(int32_t newMagnitude)
    {
        const VInt3 scaled = *this * 100;
        const int64_t sum = scaled.sqrMagnitudeLong();
        if (sum == 0)
            return *this;
        const int64_t len = IntMath::Sqrt(sum);
        const auto scale = [&](int32_t c) { return static_cast<int32_t>(IntMath::Divide(Product(c, newMagnitude), len)); };
        x = scale(scaled.x);
        y = scale(scaled.y);
        z = scale(scaled.z);
        return *this;
    }

    int64_t VInt3::Normalize()
    {
        const auto sq = [](int32_t c) { return WrapMul(static_cast<int64_t>(c) * 128, static_cast<int64_t>(c) * 128); };
        const int64_t sum = WrapAdd(WrapAdd(sq(x), sq(y)), sq(z));
        if (sum == 0)
            return 0;
        const int64_t len = IntMath::Sqrt(sum);
        const auto scale = [len](int32_t c) { return static_cast<int32_t>(IntMath::Divide(static_cast<int64_t>(c) * 128000, len)); };
        x = scale(x);
        y = scale(y);
        z = scale(z);
        return len >> 7;
    }

    VInt3 VInt3::RotateY(const VFactor& radians) const
    {
        VFactor s;
        VFactor c;
        IntMath::sincos(s, c, radians);
        const int64_t d = WrapMul(s.den, c.den);
        const int64_t cosTerm = WrapMul(s.den, c.nom);
        const int64_t sinTerm = WrapMul(s.nom, c.den);
        const int64_t nx = IntMath::Divide(WrapAdd(WrapMul<int64_t>(x, cosTerm), WrapMul<int64_t>(z, sinTerm)), d);
        const int64_t nz = IntMath::Divide(WrapSub(WrapMul<int64_t>(z, cosTerm), WrapMul<int64_t>(x, sinTerm)), d);
        return VInt3(static_cast<int32_t>(nx), 0, static_cast<int32_t>(nz)).NormalizeTo(1000);
    }

    VInt3 VInt3::RotateY(int32_t degrees) const { return RotateY(VFactor(static_cast<int64_t>(degrees) * 31416, 1800000)); }

    VInt3 VInt3::Lerp(const VInt3& a, const VInt3& b, float f)
    {
        const float keep = 1.0f - f;
        const auto mix = [&](int32_t p, int32_t q) {
            const float fromA = static_cast<float>(p) * keep;
            const float fromB = static_cast<float>(q) * f;
            return WrapAdd(RoundHalfEvenToInt32(fromA), RoundHalfEvenToInt32(fromB));
        };
        return VInt3(mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z));
    }

    VInt3 VInt3::Lerp(const VInt3& a, const VInt3& b, const VFactor& f)
    {
        const auto mix = [&](int32_t p, int32_t q) {
            const int64_t step = IntMath::Divide(WrapMul(static_cast<int64_t>(q) - p, f.nom), f.den);
            return static_cast<int32_t>(WrapAdd(static_cast<int64_t>(p), step));
        };
        return VInt3(mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z));
    }

    VInt3 VInt3::Lerp(const VInt3& a, const VInt3& b, int32_t nom, int32_t den)
    {
        const auto mix = [&](int32_t p, int32_t q) { return WrapAdd(p, IntMath::Divide(WrapMul(WrapSub(q, p), nom), den)); };
        return VInt3(mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z));
    }

    int64_t VInt3::XZSqrMagnitude(const VInt3& rhs) const
    {
        const int64_t dx = static_cast<int64_t>(x) - rhs.x;
        const int64_t dz = static_cast<int64_t>(z) - rhs.z;
        return WrapAdd(WrapMul(dx, dx), WrapMul(dz, dz));
    }

    VInt3 operator*(const VInt3& a, float f)
    {
        const auto m = [f](int32_t c) { return RoundHalfEvenToInt32(static_cast<float>(c) * f); };
        return VInt3(m(a.x), m(a.y), m(a.z));
    }

    VInt3 operator*(const VInt3& a, double f)
    {
        const auto m = [f](int32_t c) { return RoundHalfEvenToInt32(static_cast<double>(c) * f); };
        return VInt3(m(a.x), m(a.y), m(a.z));
    }

    VInt3 operator*(const VInt3& a, const Vector3f& f)
    {
        return VInt3(RoundHalfEvenToInt32(static_cast<float>(a.x) * f.x), RoundHalfEvenToInt32(static_cast<float>(a.y) * f.y),
                     RoundHalfEvenToInt32(static_cast<float>(a.z) * f.z));
    }

    VInt3 operator/(const VInt3& a, float f)
    {
        const auto m = [f](int32_t c) { return RoundHalfEvenToInt32(static_cast<float>(c) / f); };
        return VInt3(m(a.x), m(a.y), m(a.z));
    }

    VInt3 operator*(const VInt3& v, const VFactor& f) { return IntMath::Divide(v, f.nom, f.den); }

    VInt3 operator/(const VInt3& v, const VFactor& f) { return IntMath::Divide(v, f.den, f.nom); }
}
