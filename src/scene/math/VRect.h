#pragma once

#include "scene/math/VInt2.h"
#include "scene/math/VInt3.h"

#include <cstdint>
#include <string>

namespace OrvModel
{
    // An axis-aligned integer rectangle: corner (m_XMin, m_YMin) and size. Edges are computed
    // with 32-bit wrap-around.
    struct VRect
    {
        int32_t m_XMin = 0;
        int32_t m_YMin = 0;
        int32_t m_Width = 0;
        int32_t m_Height = 0;

        constexpr VRect() = default;
        constexpr VRect(int32_t left, int32_t top, int32_t width, int32_t height)
            : m_XMin(left), m_YMin(top), m_Width(width), m_Height(height) {}

        // The rectangle spanning left..right and top..bottom.
        static VRect MinMaxRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
        void Set(int32_t left, int32_t top, int32_t width, int32_t height);

        // Corner coordinates; setting x or y moves the rectangle without resizing it.
        int32_t x() const { return m_XMin; }
        void x(int32_t value) { m_XMin = value; }
        int32_t y() const { return m_YMin; }
        void y(int32_t value) { m_YMin = value; }
        int32_t width() const { return m_Width; }
        void width(int32_t value) { m_Width = value; }
        int32_t height() const { return m_Height; }
        void height(int32_t value) { m_Height = value; }
        // (xMin, yMin) and (width, height); setting them moves or resizes.
        VInt2 position() const { return VInt2(m_XMin, m_YMin); }
        void position(const VInt2& value);
        VInt2 size() const { return VInt2(m_Width, m_Height); }
        void size(const VInt2& value);

        // Near edges; setting one keeps the far edge where it is.
        int32_t xMin() const { return m_XMin; }
        void xMin(int32_t value);
        int32_t yMin() const { return m_YMin; }
        void yMin(int32_t value);
        VInt2 min() const { return VInt2(xMin(), yMin()); }
        void min(const VInt2& value);
        // Far edges; setting one changes the width or height.
        int32_t xMax() const { return Fixed::WrapAdd(m_XMin, m_Width); }
        void xMax(int32_t value);
        int32_t yMax() const { return Fixed::WrapAdd(m_YMin, m_Height); }
        void yMax(int32_t value);
        VInt2 max() const { return VInt2(xMax(), yMax()); }
        void max(const VInt2& value);
        // (xMin + width>>1, yMin + height>>1); setting it moves the rectangle.
        VInt2 center() const;
        void center(const VInt2& value);

        // xMin <= p.x < xMax and yMin <= p.y < yMax (a VInt3 uses its x and y).
        bool Contains(const VInt2& point) const;
        bool Contains(const VInt3& point) const;
        // With allowInverse, a negative width or height extends the rectangle the other way.
        bool Contains(const VInt3& point, bool allowInverse) const;
        // The same area with a non-negative width and height.
        static VRect OrderMinMax(VRect rect);
        // Whether the interiors intersect; shared edges do not overlap.
        bool Overlaps(const VRect& other) const;
        // With allowInverse, both rectangles are normalised by OrderMinMax first.
        bool Overlaps(const VRect& other, bool allowInverse) const;

        friend bool operator==(const VRect& a, const VRect& b) = default;

        // "(x:0.00, y:0.00, width:10.00, height:10.00)".
        std::string ToString() const;
    };
}
