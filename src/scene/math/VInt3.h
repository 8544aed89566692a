#pragma once

#include "scene/math/VFactor.h"
#include "scene/math/VInt.h"
#include "scene/math/VInt2.h"

#include <cstdint>
#include <functional>
#include <string>

namespace OrvModel
{
    // A plain float 3D vector in units, the float side of VInt3's conversions.
    struct Vector3f
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    // A 3D vector in thousandths of a unit (x right, y up, z forward).
    struct VInt3
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t z = 0;

        // Thousandths per unit, as integer and float, and its inverse.
        static constexpr int32_t Precision = 1000;
        static constexpr float FloatPrecision = 1000.0f;
        static constexpr float PrecisionFactor = 0.001f;

        // (0,0,0), (1000,1000,1000), (500,500,500), (0,0,1000), (0,1000,0), (1000,0,0).
        static const VInt3 zero;
        static const VInt3 one;
        static const VInt3 half;
        static const VInt3 forward;
        static const VInt3 up;
        static const VInt3 right;

        constexpr VInt3() = default;
        constexpr VInt3(int32_t px, int32_t py, int32_t pz) : x(px), y(py), z(pz) {}
        // Float to fixed per component.
        explicit VInt3(const Vector3f& v);

        // 0 -> x, 1 -> y, any other index -> z.
        int32_t& operator[](int index) { return index == 0 ? x : (index == 1 ? y : z); }
        int32_t operator[](int index) const { return index == 0 ? x : (index == 1 ? y : z); }

        // The vector in units as floats.
        Vector3f vec3() const { return Vector3f{Fixed::FixedToFloat(x), Fixed::FixedToFloat(y), Fixed::FixedToFloat(z)}; }
        explicit operator Vector3f() const { return vec3(); }
        // (x, z).
        VInt2 xz() const { return VInt2(x, z); }

        // Integer length from the 64-bit sum of squares (both names give the same value).
        int32_t magnitude() const;
        int32_t costMagnitude() const { return magnitude(); }
        // Integer length of (x, z).
        int32_t magnitude2D() const;
        // Length in units: 64-bit float square root times 0.001.
        float worldMagnitude() const;
        // Sum of squares in 64-bit floats.
        double sqrMagnitude() const;
        // Sum of squares in 64 bits, all three and XZ only.
        int64_t sqrMagnitudeLong() const;
        int64_t sqrMagnitudeLong2D() const;
        // Sum of squares in 32 bits; wraps on overflow.
        int32_t unsafeSqrMagnitude() const;
        // Component-wise absolute value (the most negative value stays itself).
        VInt3 abs() const;
        // Float square root of the sum of squares, in thousandths (not scaled).
        float safeMagnitude() const;
        // Squared length in units, in 32-bit floats.
        float safeSqrMagnitude() const;
        // Halves each component by an arithmetic shift, in place; returns the result.
        VInt3 DivBy2();

        // Dot products in 32 bits (wraps) and 64 bits; XZ-only dot in 64 bits.
        static int32_t Dot(const VInt3& a, const VInt3& b);
        static int64_t DotLong(const VInt3& a, const VInt3& b);
        static int64_t DotXZLong(const VInt3& a, const VInt3& b);
        // Cross product of two vectors in thousandths, rounded back to thousandths.
        static VInt3 Cross(const VInt3& a, const VInt3& b);
        // Angle between a and b in float radians, and as a table fraction.
        static float Angle(const VInt3& a, const VInt3& b);
        static VFactor AngleInt(const VInt3& a, const VInt3& b);
        // One step of at most dt from from towards to.
        static VInt3 MoveTowards(const VInt3& from, const VInt3& to, int32_t dt);
        // The perpendicular (z, y, -x).
        VInt3 Normal2D() const;
        // Scales in place to the given length and returns the result; a zero vector stays.
        VInt3 NormalizeTo(int32_t newMagnitude);
        // Scales in place to length about 1000 and returns the old length (0 for a zero vector).
        int64_t Normalize();
        // This vector turned about the y axis by an angle in radians, flattened and set to length 1000.
        VInt3 RotateY(const VFactor& radians) const;
        // The same with whole degrees.
        VInt3 RotateY(int32_t degrees) const;
        // Interpolation by a float (banker's rounding), by a fraction, and by nom/den.
        static VInt3 Lerp(const VInt3& a, const VInt3& b, float f);
        static VInt3 Lerp(const VInt3& a, const VInt3& b, const VFactor& f);
        static VInt3 Lerp(const VInt3& a, const VInt3& b, int32_t nom, int32_t den);
        // Squared XZ distance to rhs in 64 bits; equality of x and z only.
        int64_t XZSqrMagnitude(const VInt3& rhs) const;
        bool IsEqualXZ(const VInt3& rhs) const { return x == rhs.x && z == rhs.z; }

        friend VInt3 operator+(const VInt3& a, const VInt3& b)
        {
            return VInt3(Fixed::WrapAdd(a.x, b.x), Fixed::WrapAdd(a.y, b.y), Fixed::WrapAdd(a.z, b.z));
        }
        friend VInt3 operator-(const VInt3& a, const VInt3& b)
        {
            return VInt3(Fixed::WrapSub(a.x, b.x), Fixed::WrapSub(a.y, b.y), Fixed::WrapSub(a.z, b.z));
        }
        friend VInt3 operator-(const VInt3& a) { return VInt3(Fixed::WrapNeg(a.x), Fixed::WrapNeg(a.y), Fixed::WrapNeg(a.z)); }
        friend VInt3 operator*(const VInt3& a, int32_t s)
        {
            return VInt3(Fixed::WrapMul(a.x, s), Fixed::WrapMul(a.y, s), Fixed::WrapMul(a.z, s));
        }
        // Component-wise 32-bit product.
        friend VInt3 operator*(const VInt3& a, const VInt3& b)
        {
            return VInt3(Fixed::WrapMul(a.x, b.x), Fixed::WrapMul(a.y, b.y), Fixed::WrapMul(a.z, b.z));
        }
        // Float scaling, each component rounded with halves to even.
        friend VInt3 operator*(const VInt3& a, float f);
        friend VInt3 operator*(const VInt3& a, double f);
        friend VInt3 operator*(const VInt3& a, const Vector3f& f);
        friend VInt3 operator/(const VInt3& a, float f);
        // Divide(v, f.nom, f.den) and Divide(v, f.den, f.nom).
        friend VInt3 operator*(const VInt3& v, const VFactor& f);
        friend VInt3 operator/(const VInt3& v, const VFactor& f);
        friend bool operator==(const VInt3& a, const VInt3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
        bool Equals(const VInt3& other) const { return *this == other; }

        // "( x, y, z)".
        std::string ToString() const
        {
            return "( " + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
        }
        operator std::string() const { return ToString(); }
        // x*73856093 ^ y*19349663 ^ z*83492791 in 32 bits.
        int32_t GetHashCode() const
        {
            return Fixed::WrapMul(x, 73856093) ^ Fixed::WrapMul(y, 19349663) ^ Fixed::WrapMul(z, 83492791);
        }
    };

    inline constexpr VInt3 VInt3::zero{0, 0, 0};
    inline constexpr VInt3 VInt3::one{1000, 1000, 1000};
    inline constexpr VInt3 VInt3::half{500, 500, 500};
    inline constexpr VInt3 VInt3::forward{0, 0, 1000};
    inline constexpr VInt3 VInt3::up{0, 1000, 0};
    inline constexpr VInt3 VInt3::right{1000, 0, 0};
}

template <> struct std::hash<OrvModel::VInt3>
{
    size_t operator()(const OrvModel::VInt3& v) const noexcept { return static_cast<size_t>(static_cast<uint32_t>(v.GetHashCode())); }
};
