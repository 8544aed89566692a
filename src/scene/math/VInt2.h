#pragma once

#include "scene/math/VFactor.h"
#include "scene/math/VInt.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace OrvModel
{
    struct VInt3;

    // A plain float 2D vector in units, the float side of VInt2's conversions.
    struct Vector2f
    {
        float x = 0.0f;
        float y = 0.0f;
    };

    // A 2D vector in thousandths of a unit.
    struct VInt2
    {
        int32_t x = 0;
        int32_t y = 0;

        constexpr VInt2() = default;
        constexpr VInt2(int32_t px, int32_t py) : x(px), y(py) {}
        // Float to fixed per component.
        explicit VInt2(const Vector2f& v) : x(Fixed::FloatToFixed(v.x)), y(Fixed::FloatToFixed(v.y)) {}

        // (0, 0).
        static const VInt2 zero;
        // Four row-major 2x2 matrices for quarter turns, used by Rotate.
        static constexpr std::array<int32_t, 16> Rotations{1, 0, 0, 1, 0, 1, -1, 0, -1, 0, 0, -1, 0, -1, 1, 0};

        // x^2 + y^2 in 32 bits (wraps) and in 64 bits.
        int32_t sqrMagnitude() const;
        int64_t sqrMagnitudeLong() const;
        // Integer length (square root of the 64-bit sum).
        int32_t magnitude() const;
        // A copy scaled to length about 1000.
        VInt2 normalized() const;

        // Dot product in 32 bits (wraps) and 64 bits; 2D determinant a.x*b.y - a.y*b.x.
        static int32_t Dot(const VInt2& a, const VInt2& b);
        static int64_t DotLong(const VInt2& a, const VInt2& b);
        static int64_t DetLong(const VInt2& a, const VInt2& b);
        // Turns v by r quarter turns (r = 1 gives (y, -x)); a negative remainder of r / 4 throws
        // std::invalid_argument.
        static VInt2 Rotate(const VInt2& v, int32_t r);
        // Component-wise minimum / maximum.
        static VInt2 Min(const VInt2& a, const VInt2& b);
        static VInt2 Max(const VInt2& a, const VInt2& b);
        // In-place component-wise minimum / maximum with r.
        void Min(const VInt2& r);
        void Max(const VInt2& r);
        // (p.x, p.z) and (q.x, 0, q.y).
        static VInt2 FromInt3XZ(const VInt3& p);
        static VInt3 ToInt3XZ(const VInt2& q);
        // Scales in place to length about 1000; a zero vector stays unchanged.
        void Normalize();
        // v, or v shortened to maxLength when it is longer.
        static VInt2 ClampMagnitude(const VInt2& v, int32_t maxLength);

        // Fixed to float per component.
        explicit operator Vector2f() const { return Vector2f{Fixed::FixedToFloat(x), Fixed::FixedToFloat(y)}; }

        friend VInt2 operator+(const VInt2& a, const VInt2& b) { return VInt2(Fixed::WrapAdd(a.x, b.x), Fixed::WrapAdd(a.y, b.y)); }
        friend VInt2 operator-(const VInt2& a, const VInt2& b) { return VInt2(Fixed::WrapSub(a.x, b.x), Fixed::WrapSub(a.y, b.y)); }
        friend VInt2 operator-(const VInt2& a) { return VInt2(Fixed::WrapNeg(a.x), Fixed::WrapNeg(a.y)); }
        friend VInt2 operator*(const VInt2& a, int32_t s) { return VInt2(Fixed::WrapMul(a.x, s), Fixed::WrapMul(a.y, s)); }
        friend bool operator==(const VInt2& a, const VInt2& b) { return a.x == b.x && a.y == b.y; }
        // Divide(v, f.nom, f.den) and Divide(v, f.den, f.nom).
        friend VInt2 operator*(const VInt2& v, const VFactor& f);
        friend VInt2 operator/(const VInt2& v, const VFactor& f);

        // "(x, y)".
        std::string ToString() const { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }
        // x*49157 + y*98317 with 32-bit wrap-around.
        int32_t GetHashCode() const { return Fixed::WrapAdd(Fixed::WrapMul(x, 49157), Fixed::WrapMul(y, 98317)); }
    };

    inline constexpr VInt2 VInt2::zero{0, 0};
}

template <> struct std::hash<OrvModel::VInt2>
{
    size_t operator()(const OrvModel::VInt2& v) const noexcept { return static_cast<size_t>(static_cast<uint32_t>(v.GetHashCode())); }
};
