#pragma once

#include "scene/math/VInt.h"

#include <cstdint>
#include <string>

namespace OrvModel
{
    // An exact fraction nom/den, used for angles (radians) and ratios.
    struct VFactor
    {
        int64_t nom = 0;
        int64_t den = 1;

        constexpr VFactor() = default;
        // The fraction n/d; d is not checked here (divisions throw on zero later).
        constexpr VFactor(int64_t n, int64_t d) : nom(n), den(d) {}

        // 0/1, 1/1, pi and 2pi at four decimals.
        static const VFactor zero;
        static const VFactor one;
        static const VFactor pi;
        static const VFactor twoPi;
        // Limits used when reducing large fractions.
        static constexpr int64_t mask_ = 9223372036854775807LL;
        static constexpr int64_t upper_ = 16777215;

        // nom/den rounded to nearest, halves away from zero.
        int32_t roundInt() const;
        // nom/den truncated toward zero.
        int32_t integer() const;
        // nom/den in 64-bit floats, returned as a 32-bit float.
        float single() const;
        bool IsPositive() const { return nom != 0 && (nom > 0) == (den > 0); }
        bool IsNegative() const { return nom != 0 && (nom > 0) != (den > 0); }
        bool IsZero() const { return nom == 0; }
        // den/nom.
        VFactor Inverse() const { return VFactor(den, nom); }
        // Halves nom and den together while both magnitudes exceed upper_, keeping products small.
        void strip();

        // Cross-product comparisons, exact in 128 bits.
        friend bool operator==(const VFactor& a, const VFactor& b);
        friend bool operator<(const VFactor& a, const VFactor& b);
        friend bool operator>(const VFactor& a, const VFactor& b) { return b < a; }
        friend bool operator<=(const VFactor& a, const VFactor& b);
        friend bool operator>=(const VFactor& a, const VFactor& b) { return b <= a; }

        // Comparisons with an integer: nom against den * b.
        friend bool operator==(const VFactor& a, int64_t b);
        friend bool operator<(const VFactor& a, int64_t b);
        friend bool operator>(const VFactor& a, int64_t b);
        friend bool operator<=(const VFactor& a, int64_t b);
        friend bool operator>=(const VFactor& a, int64_t b);

        friend VFactor operator+(const VFactor& a, const VFactor& b);
        friend VFactor operator-(const VFactor& a, const VFactor& b);
        friend VFactor operator+(const VFactor& a, int64_t b);
        friend VFactor operator-(const VFactor& a, int64_t b);
        friend VFactor operator*(const VFactor& a, int64_t b);
        friend VFactor operator/(const VFactor& a, int64_t b);
        friend VFactor operator-(const VFactor& a) { return VFactor(Fixed::WrapNeg(a.nom), a.den); }
        // Divide(i * f.nom, f.den): an integer scaled by the fraction, rounded.
        friend int32_t operator*(int32_t i, const VFactor& f);

        // Value equality by cross products.
        bool Equals(const VFactor& other) const { return *this == other; }
        // Text of single().
        std::string ToString() const { return Fixed::FloatToText(single()); }
    };

    inline constexpr VFactor VFactor::zero{0, 1};
    inline constexpr VFactor VFactor::one{1, 1};
    inline constexpr VFactor VFactor::pi{31416, 10000};
    inline constexpr VFactor VFactor::twoPi{62832, 10000};
}
