#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace OrvModel
{
    // Exact integer primitives shared by the fixed-point types: two's-complement wrap-around
    // through unsigned arithmetic, so overflow is defined and identical on every device.
    namespace Fixed
    {
        // a + b, wrapping on overflow.
        template <class T> constexpr T WrapAdd(T a, T b)
        {
            using U = std::make_unsigned_t<T>;
            return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
        }

        // a - b, wrapping on overflow.
        template <class T> constexpr T WrapSub(T a, T b)
        {
            using U = std::make_unsigned_t<T>;
            return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
        }

        // a * b, wrapping on overflow.
        template <class T> constexpr T WrapMul(T a, T b)
        {
            using U = std::make_unsigned_t<T>;
            return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
        }

        // -a, wrapping (the most negative value stays itself).
        template <class T> constexpr T WrapNeg(T a)
        {
            using U = std::make_unsigned_t<T>;
            return static_cast<T>(U{0} - static_cast<U>(a));
        }

        // a / b truncating; the one overflowing case (min / -1) wraps. A zero divisor throws
        // std::domain_error instead of trapping the process.
        template <class T> constexpr T WrapDiv(T a, T b)
        {
            if (b == 0)
                throw std::domain_error("fixed-point division by zero");
            if (b == -1)
                return WrapNeg(a);
            return a / b;
        }

        // Rounds to the nearest integer with halves to even and converts to 32 bits; NaN and
        // values outside the 32-bit range throw std::overflow_error.
        template <class F> int32_t RoundHalfEvenToInt32(F value)
        {
            static_assert(std::is_floating_point_v<F>);
            if (!(value >= F(-2147483648.0) && value < F(2147483648.0)))
                throw std::overflow_error("value out of 32-bit fixed-point range: " + std::to_string(value));
            const F floor = std::floor(value);
            const F fraction = value - floor;  // exact for binary floats
            int64_t result = static_cast<int64_t>(floor);
            if (fraction > F(0.5) || (fraction == F(0.5) && (result & 1) != 0))
                ++result;
            if (result > std::numeric_limits<int32_t>::max())
                throw std::overflow_error("value out of 32-bit fixed-point range: " + std::to_string(value));
            return static_cast<int32_t>(result);
        }

        // Float to fixed: value * 1000 as a 32-bit float, banker's rounding, 32-bit result.
        inline int32_t FloatToFixed(float value)
        {
            const float scaled = value * 1000.0f;
            return RoundHalfEvenToInt32(scaled);
        }

        // Fixed to float: raw * 0.001 as a 32-bit float.
        inline float FixedToFloat(int32_t raw)
        {
            return static_cast<float>(raw) * 0.001f;
        }

        // Text of a float to 7 significant digits, locale-independent (e.g. "0.5", "1.5", "3.1416").
        std::string FloatToText(float value);
    }

    // A scalar in thousandths of a unit.
    struct VInt
    {
        int32_t i = 0;

        constexpr VInt() = default;
        // Wraps a raw value in thousandths.
        constexpr VInt(int32_t raw) : i(raw) {}
        // Converts a float in units (float to fixed).
        explicit VInt(float value) : i(Fixed::FloatToFixed(value)) {}

        // The value in units as a float.
        float scalar() const { return Fixed::FixedToFloat(i); }

        // The smaller / larger of two values.
        static constexpr VInt Min(VInt a, VInt b) { return a.i < b.i ? a : b; }
        static constexpr VInt Max(VInt a, VInt b) { return a.i > b.i ? a : b; }

        // The value in units; the raw value widened.
        explicit operator float() const { return scalar(); }
        explicit constexpr operator int64_t() const { return i; }

        friend constexpr VInt operator+(VInt a, VInt b) { return VInt(Fixed::WrapAdd(a.i, b.i)); }
        friend constexpr VInt operator-(VInt a, VInt b) { return VInt(Fixed::WrapSub(a.i, b.i)); }
        friend constexpr bool operator==(VInt a, VInt b) { return a.i == b.i; }

        // Text of the value in units.
        std::string ToString() const { return Fixed::FloatToText(scalar()); }
    };
}

template <> struct std::hash<OrvModel::VInt>
{
    size_t operator()(OrvModel::VInt v) const noexcept { return std::hash<int32_t>{}(v.i); }
};
