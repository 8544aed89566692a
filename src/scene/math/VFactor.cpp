/*
 * Implements fraction arithmetic that puts off division until a value is converted to an integer
 * or a float. Comparisons cross-multiply in 128 bits, while the arithmetic operators work in
 * wrapping 64-bit integers and do not reduce their results. Denominators therefore grow through
 * chained sums, and none of the operators calls strip, so shrinking them is up to the caller.
 */
#include "scene/math/VFactor.h"

#include "scene/math/IntMath.h"

#include <charconv>

namespace OrvModel
{
    namespace
    {
        // 128-bit products keep the cross-multiplied comparisons exact for any 64-bit fraction.
        __extension__ typedef __int128 Wide;

        Wide Mul(int64_t a, int64_t b) { return static_cast<Wide>(a) * static_cast<Wide>(b); }

        // Negating in unsigned arithmetic gives 2^63 for INT64_MIN, which has no positive int64_t
        // counterpart.
        uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

        // True when exactly one denominator is not positive: the cross products then compare
        // the other way round.
        bool Flipped(const VFactor& a, const VFactor& b) { return (a.den <= 0) != (b.den <= 0); }
    }

    std::string Fixed::FloatToText(float value)
    {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
        // to_chars writes no terminating null, so the end pointer sets the length.
        return std::string(buffer, result.ptr);
    }

    int32_t VFactor::roundInt() const { return static_cast<int32_t>(IntMath::Divide(nom, den)); }

    // Differs from roundInt on fractions: 7/2 gives 3 here and 4 there. Both throw on a zero den.
    int32_t VFactor::integer() const { return static_cast<int32_t>(Fixed::WrapDiv(nom, den)); }

    float VFactor::single() const { return static_cast<float>(static_cast<double>(nom) / static_cast<double>(den)); }

    void VFactor::strip()
    {
        // Stops once either part is at most upper_, so neither can be shifted down to zero.
        // Dropped low bits make the value approximate in general; 33554432/67108864 becomes
        // 8388608/16777216, still one half.
        while (Magnitude(nom) > static_cast<uint64_t>(upper_) && Magnitude(den) > static_cast<uint64_t>(upper_))
        {
            nom >>= 1;
            den >>= 1;
        }
    }

    bool operator==(const VFactor& a, const VFactor& b) { return Mul(a.nom, b.den) == Mul(b.nom, a.den); }

    bool operator<(const VFactor& a, const VFactor& b)
    {
        const Wide l = Mul(a.nom, b.den);
        const Wide r = Mul(b.nom, a.den);
        // For 1/-2 < 1/3 the products are 3 and -2; one denominator is negative, so 3 > -2
        // correctly reports true.
        return Flipped(a, b) ? l > r : l < r;
    }

    bool operator<=(const VFactor& a, const VFactor& b)
    {
        const Wide l = Mul(a.nom, b.den);
        const Wide r = Mul(b.nom, a.den);
        return Flipped(a, b) ? l >= r : l <= r;
    }

    bool operator==(const VFactor& a, int64_t b) { return static_cast<Wide>(a.nom) == Mul(a.den, b); }

    bool operator<(const VFactor& a, int64_t b)
    {
        const Wide l = a.nom;
        const Wide r = Mul(a.den, b);
        return a.den <= 0 ? l > r : l < r;
    }

    bool operator>(const VFactor& a, int64_t b)
    {
        const Wide l = a.nom;
        const Wide r = Mul(a.den, b);
        return a.den <= 0 ? l < r : l > r;
    }

    bool operator<=(const VFactor& a, int64_t b)
    {
        const Wide l = a.nom;
        const Wide r = Mul(a.den, b);
        return a.den <= 0 ? l >= r : l <= r;
    }

    bool operator>=(const VFactor& a, int64_t b)
    {
        const Wide l = a.nom;
        const Wide r = Mul(a.den, b);
        return a.den <= 0 ? l <= r : l >= r;
    }

    using Fixed::WrapAdd;
    using Fixed::WrapMul;
    using Fixed::WrapSub;

    VFactor operator+(const VFactor& a, const VFactor& b)
    {
        // The common denominator is the plain product, so 1/2 + 1/2 gives 4/4.
        return VFactor(WrapAdd(WrapMul(a.nom, b.den), WrapMul(b.nom, a.den)), WrapMul(a.den, b.den));
    }

    VFactor operator-(const VFactor& a, const VFactor& b)
    {
        return VFactor(WrapSub(WrapMul(a.nom, b.den), WrapMul(b.nom, a.den)), WrapMul(a.den, b.den));
    }

    VFactor operator+(const VFactor& a, int64_t b) { return VFactor(WrapAdd(a.nom, WrapMul(a.den, b)), a.den); }

    VFactor operator-(const VFactor& a, int64_t b) { return VFactor(WrapSub(a.nom, WrapMul(a.den, b)), a.den); }

    VFactor operator*(const VFactor& a, int64_t b) { return VFactor(WrapMul(a.nom, b), a.den); }

    // A negative b makes den negative, which the ordering operators allow for. A zero b is not
    // caught here; it leaves a zero den that throws when the fraction is rounded.
    VFactor operator/(const VFactor& a, int64_t b) { return VFactor(a.nom, WrapMul(a.den, b)); }

    int32_t operator*(int32_t i, const VFactor& f)
    {
        // i is widened so the product forms in 64 bits, and rounding comes last: 3 * 1/2 gives 2.
        return static_cast<int32_t>(IntMath::Divide(WrapMul(static_cast<int64_t>(i), f.nom), f.den));
    }
}
