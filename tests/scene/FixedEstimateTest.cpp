#include "scene/math/FixedEstimate.h"
#include "scene/math/IntMath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

using namespace OrvModel;

namespace
{
    __extension__ typedef __int128 Wide;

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

    // The plain formulas the fast vector forms must agree with.
    int64_t ReferenceNormalize(VInt3& v)
    {
        const auto sq = [](int32_t c) { return Fixed::WrapMul(static_cast<int64_t>(c) * 128, static_cast<int64_t>(c) * 128); };
        const int64_t sum = Fixed::WrapAdd(Fixed::WrapAdd(sq(v.x), sq(v.y)), sq(v.z));
        if (sum == 0)
            return 0;
        const int64_t len = IntMath::Sqrt(sum);
        v = VInt3(static_cast<int32_t>(ReferenceDivide(int64_t{v.x} * 128000, len)),
                  static_cast<int32_t>(ReferenceDivide(int64_t{v.y} * 128000, len)),
                  static_cast<int32_t>(ReferenceDivide(int64_t{v.z} * 128000, len)));
        return len >> 7;
    }

    VInt3 ReferenceNormalizeTo(const VInt3& v, int32_t length)
    {
        const VInt3 s(Fixed::WrapMul(v.x, 100), Fixed::WrapMul(v.y, 100), Fixed::WrapMul(v.z, 100));
        const int64_t sum = s.sqrMagnitudeLong();
        if (sum == 0)
            return v;
        const int64_t len = IntMath::Sqrt(sum);
        const auto d = [&](int32_t c) { return static_cast<int32_t>(ReferenceDivide(int64_t{c} * length, len)); };
        return VInt3(d(s.x), d(s.y), d(s.z));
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

TEST(FixedEstimate, VectorFormsMatchThePlainFormulas)
{
    std::mt19937_64 random(0x5EED0002);
    const auto coordinate = [&](int maxBits) {
        const int bits = static_cast<int>(random() % (maxBits + 1));
        const auto v = static_cast<int32_t>(bits == 0 ? 0 : random() >> (64 - bits));
        return (random() & 1) ? -v : v;
    };
    for (int i = 0; i < 200'000; ++i)
    {
        // Mostly everyday magnitudes, some large enough for the sums to wrap.
        const int bits = i % 10 == 0 ? 31 : 24;
        const VInt3 v(coordinate(bits), coordinate(bits), coordinate(bits));

        VInt3 expected = v;
        VInt3 got = v;
        bool threw = false;
        int64_t expectedResult = 0;
        try
        {
            expectedResult = ReferenceNormalize(expected);
        }
        catch (const std::domain_error&)
        {
            threw = true;
        }
        if (threw)
        {
            ASSERT_THROW(got.Normalize(), std::domain_error) << v.ToString();
        }
        else
        {
            ASSERT_EQ(got.Normalize(), expectedResult) << v.ToString();
            ASSERT_EQ(got, expected) << v.ToString();
        }

        const int32_t length = coordinate(i % 10 == 1 ? 31 : 14);
        threw = false;
        VInt3 expectedTo;
        try
        {
            expectedTo = ReferenceNormalizeTo(v, length);
        }
        catch (const std::domain_error&)
        {
            threw = true;
        }
        VInt3 to = v;
        if (threw)
        {
            ASSERT_THROW(to.NormalizeTo(length), std::domain_error) << v.ToString();
        }
        else
        {
            ASSERT_EQ(to.NormalizeTo(length), expectedTo) << v.ToString() << " to " << length;
        }

        const VFactor angle(RandomMagnitude(random) % 200000, i % 3 == 0 ? 10000 : 1 + static_cast<int64_t>(random() % 100000));
        threw = false;
        VInt3 expectedRotated;
        try
        {
            expectedRotated = ReferenceRotateY(v, angle);
        }
        catch (const std::domain_error&)
        {
            threw = true;
        }
        if (threw)
        {
            ASSERT_THROW(v.RotateY(angle), std::domain_error) << v.ToString();
        }
        else
        {
            ASSERT_EQ(v.RotateY(angle), expectedRotated) << v.ToString() << " by " << angle.nom << "/" << angle.den;
        }
    }
}
