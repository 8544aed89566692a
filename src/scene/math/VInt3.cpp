#include "scene/math/VInt3.h"

#include "scene/math/FixedEstimate.h"
#include "scene/math/IntMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

        // Sums of squares of the largest vectors pass 64 bits, and their lengths 32 bits: they
        // are formed, rooted and divided in 128 bits, so that no vector of 32-bit components
        // wraps, points the wrong way or finds a zero length.
        __extension__ typedef __int128 Wide;
        __extension__ typedef unsigned __int128 UWide;

        uint64_t FloorSqrtWide(UWide a)
        {
            // The double estimate is within one of the root (below 2^40); the steps make it exact.
            auto root = static_cast<uint64_t>(std::sqrt(static_cast<double>(a)));
            while (static_cast<UWide>(root) * root > a)
                --root;
            while (static_cast<UWide>(root + 1) * (root + 1) <= a)
                ++root;
            return root;
        }

        // IntMath::Divide for a 128-bit dividend and a positive divisor: halves away from zero,
        // the quotient truncated to 64 bits.
        int64_t DivideWide(Wide a, uint64_t b)
        {
            const auto magnitude = static_cast<UWide>(a < 0 ? -a : a);
            const UWide q = (magnitude + b / 2) / b;
            const auto low = static_cast<uint64_t>(q);
            return static_cast<int64_t>(a < 0 ? 0 - low : low);
        }

        UWide SumOfSquares(int64_t a, int64_t b, int64_t c)
        {
            const auto sq = [](int64_t v) { return static_cast<UWide>(static_cast<Wide>(v) * v); };
            return sq(a) + sq(b) + sq(c);
        }

        // ScaledTo where the scaled components pass 32 bits or their sum of squares reaches 2^62.
        // Kept out of line so the usual path stays small.
        [[gnu::noinline]] VInt3 ScaledToWide(int32_t x, int32_t y, int32_t z, int32_t length)
        {
            const int64_t sx = int64_t{x} * 100;
            const int64_t sy = int64_t{y} * 100;
            const int64_t sz = int64_t{z} * 100;
            const uint64_t len = FloorSqrtWide(SumOfSquares(sx, sy, sz));
            const auto scale = [&](int64_t c) { return static_cast<int32_t>(DivideWide(static_cast<Wide>(c) * length, len)); };
            return VInt3(scale(sx), scale(sy), scale(sz));
        }

        // (x, y, z) rescaled to the given length: each component times 100 (32 bits), then
        // Divide(scaled * length, Sqrt(sum of the scaled squares)); a zero sum leaves the vector.
        // Plain values, so that callers holding the components in registers keep them there.
        VInt3 ScaledTo(int32_t x, int32_t y, int32_t z, int32_t length)
        {
            if (x == 0 && y == 0 && z == 0)
                return VInt3(x, y, z);
            // Components up to 21474836 scale within 32 bits; the sum of their squares may still
            // reach 2^62.
            constexpr int32_t Small = std::numeric_limits<int32_t>::max() / 100;
            if (x > Small || x < -Small || y > Small || y < -Small || z > Small || z < -Small) [[unlikely]]
                return ScaledToWide(x, y, z, length);
            const int32_t sx = x * 100;
            const int32_t sy = y * 100;
            const int32_t sz = z * 100;
            const int64_t sum = Square(sx) + Square(sy) + Square(sz);
            if (sum >= (int64_t{1} << 62)) [[unlikely]]
                return ScaledToWide(x, y, z, length);
            // The usual case: the length is below 2^31, and one reciprocal serves the three
            // divisions.
            const auto len = static_cast<int64_t>(Fixed::FloorSqrtBelow62(static_cast<uint64_t>(sum)));
            const Fixed::SharedDivisor divisor(len);
            const auto scale = [&](int32_t c) { return static_cast<int32_t>(divisor.Divide(Product(c, length))); };
            return VInt3(scale(sx), scale(sy), scale(sz));
        }

        // Normalize for the sums of squares the short path leaves: 2^54 and above (lengths from
        // about 1049 units), where the dividends are too large for a check-free reciprocal. From
        // 2^62 the sum and the root are formed in 128 bits. Out of line so that the usual path
        // stays small and saves no registers.
        [[gnu::noinline]] int64_t NormalizeLarge(VInt3& v, uint64_t squares)
        {
            if (squares < (uint64_t{1} << 48))
            {
                // The length is below 2^31, and one reciprocal serves the three divisions.
                const auto len = static_cast<int64_t>(Fixed::FloorSqrtBelow62(squares << 14));
                const Fixed::SharedDivisor divisor(len);
                v.x = static_cast<int32_t>(divisor.Divide(static_cast<int64_t>(v.x) * 128000));
                v.y = static_cast<int32_t>(divisor.Divide(static_cast<int64_t>(v.y) * 128000));
                v.z = static_cast<int32_t>(divisor.Divide(static_cast<int64_t>(v.z) * 128000));
                return len >> 7;
            }
            // The sum of the scaled squares is 2^14 times the sum of the squares.
            const uint64_t len = FloorSqrtWide(static_cast<UWide>(squares) << 14);
            const auto scale = [len](int32_t c) { return static_cast<int32_t>(DivideWide(static_cast<Wide>(c) * 128000, len)); };
            v.x = scale(v.x);
            v.y = scale(v.y);
            v.z = scale(v.z);
            return static_cast<int64_t>(len >> 7);
        }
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
        *this = ScaledTo(x, y, z, newMagnitude);
        return *this;
    }

    int64_t VInt3::Normalize()
    {
        // The sum of c^2 is exact (each square is at most 2^62, the sum below 2^64); the sum of
        // the scaled squares (128 c)^2 is 2^14 times it.
        const uint64_t squares = static_cast<uint64_t>(Square(x)) + static_cast<uint64_t>(Square(y)) + static_cast<uint64_t>(Square(z));
        if (squares == 0)
            return 0;
        if (squares >= (uint64_t{1} << 40)) [[unlikely]]
            return NormalizeLarge(*this, squares);
        const int64_t sum = static_cast<int64_t>(squares << 14);
        // The usual case: 2^14 <= sum < 2^54, so 128 <= len < 2^27. Each 128 |c| is at most
        // sqrt(sum), hence at most len, and the rounded-up dividend n = 128000 |c| + len/2 is at
        // most 1000.5 len: n (len - 1) < 1000.5 sum < 2^64, the bound the reciprocal needs.
        const uint64_t len = Fixed::FloorSqrtBelow62(static_cast<uint64_t>(sum));
        const Fixed::BoundedDivisor divisor(len);
        x = static_cast<int32_t>(divisor.Divide(static_cast<int64_t>(x) * 128000));
        y = static_cast<int32_t>(divisor.Divide(static_cast<int64_t>(y) * 128000));
        z = static_cast<int32_t>(divisor.Divide(static_cast<int64_t>(z) * 128000));
        return static_cast<int64_t>(len >> 7);
    }

    VInt3 VInt3::RotateY(const VFactor& radians) const
    {
        // sincos gives both values over FACTOR, so the common denominator is the constant
        // FACTOR^2 and the rounded division by it compiles to a multiplication.
        const auto index = static_cast<size_t>(SinCosLookupTable::getIndex(radians.nom, radians.den));
        constexpr int64_t Factor = SinCosLookupTable::FACTOR;
        constexpr uint64_t D = Factor * Factor;
        const int64_t cosTerm = Factor * SinCosLookupTable::cos_table()[index];
        const int64_t sinTerm = SinCosLookupTable::sin_table()[index] * Factor;
        // Divide(n, D) for the positive D: the magnitude rounded half up, in unsigned arithmetic
        // so that every wrapped n, the most negative included, is exact.
        const auto divide = [](int64_t n) {
            const uint64_t sign = Fixed::SignMask(n);
            const uint64_t q = (((static_cast<uint64_t>(n) ^ sign) - sign) + D / 2) / D;
            return static_cast<int32_t>((q ^ sign) - sign);
        };
        const int64_t nx = WrapAdd(WrapMul<int64_t>(x, cosTerm), WrapMul<int64_t>(z, sinTerm));
        const int64_t nz = WrapSub(WrapMul<int64_t>(z, cosTerm), WrapMul<int64_t>(x, sinTerm));
        return ScaledTo(divide(nx), 0, divide(nz), 1000);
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
