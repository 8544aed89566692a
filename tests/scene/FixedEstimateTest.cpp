#include "scene/math/FixedEstimate.h"
#include "scene/math/IntMath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>
#include <tuple>
#include <vector>

using namespace OrvModel;

namespace
{
    __extension__ typedef __int128 Wide;
    __extension__ typedef unsigned __int128 UWide;

    // Rounded division (halves away from zero) in 128 bits, truncated to 64 like the library's;
    // a zero divisor throws like the library's.
    int64_t ReferenceDivide(int64_t a, int64_t b)
    {
        if (b == 0)
            throw std::domain_error("division by zero");
        const Wide magA = a < 0 ? -static_cast<Wide>(a) : static_cast<Wide>(a);
        const Wide magB = b < 0 ? -static_cast<Wide>(b) : static_cast<Wide>(b);
        const Wide q = (magA + magB / 2) / magB;
        return static_cast<int64_t>(static_cast<uint64_t>(((a < 0) != (b < 0)) ? -q : q));
    }

    // A value of random bit length (0 to 63) and random sign.
    int64_t RandomMagnitude(std::mt19937_64& random)
    {
        const int bits = static_cast<int>(random() % 64);
        const int64_t v = bits == 0 ? 0 : static_cast<int64_t>(random() >> (64 - bits));
        return (random() & 1) ? -v : v;
    }

    // The plain formulas the fast vector forms must agree with, in exact arithmetic: 128-bit sums
    // of squares, their floor roots, and rounded divisions of 128-bit dividends.
    int64_t FloorSqrtWide(UWide a)
    {
        UWide low = 0;
        UWide high = uint64_t{1} << 40;  // above the root of any sum of three squares here
        while (low < high)
        {
            const UWide mid = (low + high + 1) / 2;
            if (mid * mid <= a)
                low = mid;
            else
                high = mid - 1;
        }
        return static_cast<int64_t>(low);
    }

    int64_t ReferenceDivideWide(Wide a, int64_t b)
    {
        const Wide magA = a < 0 ? -a : a;
        const Wide q = (magA + b / 2) / b;
        return static_cast<int64_t>(static_cast<uint64_t>(a < 0 ? -q : q));
    }

    int64_t ReferenceNormalize(VInt3& v)
    {
        const auto sq = [](int32_t c) { return static_cast<UWide>(static_cast<Wide>(c) * 128 * (static_cast<Wide>(c) * 128)); };
        const UWide sum = sq(v.x) + sq(v.y) + sq(v.z);
        if (sum == 0)
            return 0;
        const int64_t len = FloorSqrtWide(sum);
        v = VInt3(static_cast<int32_t>(ReferenceDivideWide(Wide{v.x} * 128000, len)),
                  static_cast<int32_t>(ReferenceDivideWide(Wide{v.y} * 128000, len)),
                  static_cast<int32_t>(ReferenceDivideWide(Wide{v.z} * 128000, len)));
        return len >> 7;
    }

    VInt3 ReferenceNormalizeTo(const VInt3& v, int32_t length)
    {
        const Wide sx = Wide{v.x} * 100;
        const Wide sy = Wide{v.y} * 100;
        const Wide sz = Wide{v.z} * 100;
        const auto sum = static_cast<UWide>(sx * sx + sy * sy + sz * sz);
        if (sum == 0)
            return v;
        const int64_t len = FloorSqrtWide(sum);
        const auto d = [&](Wide c) { return static_cast<int32_t>(ReferenceDivideWide(c * length, len)); };
        return VInt3(d(sx), d(sy), d(sz));
    }

    VInt3 ReferenceRotateY(const VInt3& v, const VFactor& angle)
    {
        VFactor s;
        VFactor c;
        IntMath::sincos(s, c, angle);
        const int64_t d = s.den * c.den;
        const int64_t cosTerm = s.den * c.nom;
        const int64_t sinTerm = s.nom * c.den;
        const int64_t nx = Fixed::WrapAdd(Fixed::WrapMul<int64_t>(v.x, cosTerm), Fixed::WrapMul<int64_t>(v.z, sinTerm));
        const int64_t nz = Fixed::WrapSub(Fixed::WrapMul<int64_t>(v.z, cosTerm), Fixed::WrapMul<int64_t>(v.x, sinTerm));
        return ReferenceNormalizeTo(VInt3(static_cast<int32_t>(ReferenceDivide(nx, d)), 0, static_cast<int32_t>(ReferenceDivide(nz, d))), 1000);
    }
}

TEST(FixedEstimate, SharedDivisorIsExactAtRoundingBoundaries)
{
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    constexpr int64_t Min = std::numeric_limits<int64_t>::min();
    const int64_t divisors[] = {1, 2, 3, 7, 128, 1000, 65535, (int64_t{1} << 31) - 1, int64_t{1} << 31, (int64_t{1} << 32) + 1,
                                3037000499LL, int64_t{1} << 52, (int64_t{1} << 62) + 1, Max - 1, Max};
    for (const int64_t d : divisors)
    {
        const Fixed::SharedDivisor divisor(d);
        std::vector<int64_t> dividends{0, 1, -1, Max, Min, Max - d / 2, Min + d / 2};
        // Around the ties and the exact multiples, where an estimate one off would show.
        for (const int64_t k : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{1000}, int64_t{1} << 20, int64_t{1} << 40})
            for (const int64_t delta : {int64_t{-1}, int64_t{0}, int64_t{1}})
            {
                const Wide base = static_cast<Wide>(k) * d;
                for (const Wide v : {base + delta, base + d / 2 + delta, base - d / 2 + delta})
                    if (v <= Max && v >= -static_cast<Wide>(Max))
                    {
                        dividends.push_back(static_cast<int64_t>(v));
                        dividends.push_back(-static_cast<int64_t>(v));
                    }
            }
        for (const int64_t a : dividends)
            ASSERT_EQ(divisor.Divide(a), ReferenceDivide(a, d)) << a << " / " << d;
    }
}

TEST(FixedEstimate, SharedDivisorMatchesWideDivisionOnRandomOperands)
{
    std::mt19937_64 random(0x5EED0001);
    for (int i = 0; i < 1'000'000; ++i)
    {
        int64_t d = RandomMagnitude(random);
        if (d < 0)
            d = -(d + 1);
        if (d == 0)
            d = 1;
        const int64_t a = RandomMagnitude(random);
        ASSERT_EQ(Fixed::SharedDivisor(d).Divide(a), ReferenceDivide(a, d)) << a << " / " << d;
    }
}

TEST(FixedEstimate, BoundedDivisorIsExactUpToItsDividendBound)
{
    // The reciprocal is rounded up and never checked, so the largest dividends allowed,
    // n (d - 1) < 2^64, and the exact multiples just below them are where an error would show.
    const uint64_t divisors[] = {2, 3, 7, 128, 129, 1000, 65535, 65536, 128000, 3037000499ULL, (uint64_t{1} << 27) - 1,
                                 uint64_t{1} << 31, (uint64_t{1} << 32) + 1};
    for (const uint64_t d : divisors)
    {
        const Fixed::BoundedDivisor divisor(d);
        const uint64_t limit = ~uint64_t{0} / (d - 1);  // the largest n with n (d - 1) < 2^64
        const uint64_t top = limit / d * d;               // the largest multiple of d allowed
        std::vector<uint64_t> dividends{0, 1, d - 1, d, d + 1, limit, limit - 1, top, top - 1, top - d, top - d + 1};
        for (uint64_t k = 1; k < (uint64_t{1} << 40) && k * d <= limit; k = k * 3 + 1)
            for (const uint64_t n : {k * d - 1, k * d, k * d + 1, k * d + d / 2})
                dividends.push_back(n);
        for (const uint64_t n : dividends)
        {
            // A dividend n stands for a = n - d/2 rounded up, in both signs where a fits.
            if (n > limit || n < d / 2 || n - d / 2 > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                continue;
            const auto a = static_cast<int64_t>(n - d / 2);
            ASSERT_EQ(divisor.Divide(a), ReferenceDivide(a, static_cast<int64_t>(d))) << a << " / " << d;
            ASSERT_EQ(divisor.Divide(-a), ReferenceDivide(-a, static_cast<int64_t>(d))) << -a << " / " << d;
        }
    }
}

TEST(FixedEstimate, NormalizeAcrossTheReciprocalBound)
{
    // Below 2^40 for the sum of squares the quotients come from the unchecked reciprocal,
    // above it from the checked one; vectors on both sides, along the axes (exact roots) and
    // where the rounded-up dividend is a multiple of the length.
    std::vector<VInt3> vectors;
    const int32_t edge = 1 << 20;  // 2^40 = edge^2
    for (const int32_t c : {edge - 1, edge, edge + 1, 1, 2, 3, 1000, 46341, 999'999})
    {
        vectors.emplace_back(c, 0, 0);
        vectors.emplace_back(0, -c, 0);
        vectors.emplace_back(c, c, c);
        vectors.emplace_back(-c, c / 2, 7);
    }
    // The hardest dividends for a reciprocal, n = 128000 |x| + len/2 one below a multiple of an
    // odd length len (the largest possible fraction), at lengths from 2^22 to 2^30. For odd len
    // that is len | 256000 x + 1, so x is -1/256000 modulo len; y and z then bring the length to
    // len, which needs 128 x <= len.
    for (int64_t target = int64_t{1} << 22, found = 0; target < (int64_t{1} << 30); target += target / 7 + 1)
    {
        for (int64_t len = target | 1; found < 8 && len < target + 20000; len += 2)
        {
            // x = -(256000)^-1 mod len by the extended Euclidean algorithm.
            int64_t r0 = len, r1 = 256000 % len, t0 = 0, t1 = 1;
            while (r1 != 0)
            {
                const int64_t q = r0 / r1;
                std::tie(r0, r1) = std::make_tuple(r1, r0 - q * r1);
                std::tie(t0, t1) = std::make_tuple(t1, t0 - q * t1);
            }
            if (r0 != 1)
                continue;
            const int64_t x = ((-t0) % len + len) % len;
            if (x == 0 || 128 * x > len)
                continue;
            // x^2 + y^2 + z^2 in [len^2 / 2^14, (len + 1)^2 / 2^14).
            const Wide low = (static_cast<Wide>(len) * len + 16383) / 16384 - static_cast<Wide>(x) * x;
            const Wide high = (static_cast<Wide>(len + 1) * (len + 1) + 16383) / 16384 - static_cast<Wide>(x) * x;
            auto y = static_cast<int64_t>(std::sqrt(static_cast<double>(low)));
            while (static_cast<Wide>(y) * y > low)
                --y;
            auto z = static_cast<int64_t>(std::sqrt(static_cast<double>(low - static_cast<Wide>(y) * y)));
            while (static_cast<Wide>(y) * y + static_cast<Wide>(z) * z < low)
                ++z;
            if (static_cast<Wide>(y) * y + static_cast<Wide>(z) * z >= high)
                continue;
            const VInt3 v(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z));
            ASSERT_EQ(static_cast<int64_t>(Fixed::FloorSqrt(static_cast<uint64_t>(v.sqrMagnitudeLong()) << 14)), len);
            vectors.push_back(v);
            vectors.emplace_back(-v.x, v.z, -v.y);
            ++found;
        }
        found = 0;
    }
    // Sums of squares right around 2^40.
    for (int32_t dx = -3; dx <= 3; ++dx)
        for (int32_t dy : {0, 1, 2, 1000})
            vectors.emplace_back(edge - 600 + dx, dy, 1100);
    std::mt19937_64 random(0x5EED0003);
    for (int i = 0; i < 200'000 && vectors.size() < 60'000; ++i)
    {
        // Vectors whose scaled component is exactly k times the length give a dividend
        // k len + len/2: search for them among random short vectors.
        const auto c = [&]() { return static_cast<int32_t>(random() % 4001) - 2000; };
        const VInt3 v(c(), c(), c());
        const uint64_t squares = static_cast<uint64_t>(v.sqrMagnitudeLong());
        const uint64_t len = Fixed::FloorSqrt(squares << 14);
        if (len != 0 && (static_cast<uint64_t>(std::abs(v.x)) * 128000 + len / 2) % len == 0)
            vectors.push_back(v);
        if (i % 4 == 0)
            vectors.push_back(v);
    }
    for (const VInt3& v : vectors)
    {
        VInt3 expected = v;
        VInt3 got = v;
        const int64_t expectedResult = ReferenceNormalize(expected);
        ASSERT_EQ(got.Normalize(), expectedResult) << v.ToString();
        ASSERT_EQ(got, expected) << v.ToString();
    }
}

TEST(FixedEstimate, FloorSqrtAroundTheSixtyTwoBitSwitch)
{
    // The 64-bit check runs below 2^62 (roots up to 2^31), the 128-bit one above.
    for (uint64_t k = (uint64_t{1} << 31) - 3000; k <= (uint64_t{1} << 31) + 3000; ++k)
    {
        const uint64_t square = k * k;
        ASSERT_EQ(Fixed::FloorSqrt(square), k);
        ASSERT_EQ(Fixed::FloorSqrt(square - 1), k - 1);
        ASSERT_EQ(Fixed::FloorSqrt(square + 2 * k), k);  // (k + 1)^2 - 1
        if (square < (uint64_t{1} << 62))
        {
            ASSERT_EQ(Fixed::FloorSqrtBelow62(square), k);
            ASSERT_EQ(Fixed::FloorSqrtBelow62(square - 1), k - 1);
            ASSERT_EQ(Fixed::FloorSqrtBelow62(square + 2 * k), k);
        }
    }
    EXPECT_EQ(Fixed::FloorSqrtBelow62((uint64_t{1} << 62) - 1), (uint64_t{1} << 31) - 1);
    EXPECT_EQ(Fixed::FloorSqrt(uint64_t{1} << 62), uint64_t{1} << 31);
    EXPECT_EQ(Fixed::FloorSqrt(~uint64_t{0}), 0xFFFFFFFFu);
    EXPECT_EQ(Fixed::FloorSqrtBelow62(0), 0u);
}

TEST(FixedEstimate, VectorFormsMatchTheExactFormulas)
{
    std::mt19937_64 random(0x5EED0002);
    const auto coordinate = [&](int maxBits) {
        const int bits = static_cast<int>(random() % (maxBits + 1));
        const auto v = static_cast<int32_t>(bits == 0 ? 0 : random() >> (64 - bits));
        return (random() & 1) ? -v : v;
    };
    for (int i = 0; i < 200'000; ++i)
    {
        // Mostly everyday magnitudes, some large enough for the sums to pass 64 bits.
        const int bits = i % 10 == 0 ? 31 : 24;
        const VInt3 v(coordinate(bits), coordinate(bits), coordinate(bits));

        VInt3 expected = v;
        VInt3 got = v;
        const int64_t expectedResult = ReferenceNormalize(expected);
        ASSERT_EQ(got.Normalize(), expectedResult) << v.ToString();
        ASSERT_EQ(got, expected) << v.ToString();

        const int32_t length = coordinate(i % 10 == 1 ? 31 : 14);
        VInt3 to = v;
        ASSERT_EQ(to.NormalizeTo(length), ReferenceNormalizeTo(v, length)) << v.ToString() << " to " << length;

        const VFactor angle(RandomMagnitude(random) % 200000, i % 3 == 0 ? 10000 : 1 + static_cast<int64_t>(random() % 100000));
        ASSERT_EQ(v.RotateY(angle), ReferenceRotateY(v, angle)) << v.ToString() << " by " << angle.nom << "/" << angle.den;
    }
}
