/*
 * Integer rectangle kept as a corner plus a width and height. Setting position or center moves it
 * at constant size, while the edge setters change the extents. An extent may be negative, which
 * puts the far edge below the stored corner; the allowInverse overloads accept such rectangles,
 * Overlaps by ordering both with OrderMinMax first.
 */
#include "scene/math/VRect.h"

#include <cstdio>

namespace OrvModel
{
    using Fixed::WrapAdd;
    using Fixed::WrapSub;

    VRect VRect::MinMaxRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        return VRect(left, top, WrapSub(right, left), WrapSub(bottom, top));
    }

    void VRect::Set(int32_t left, int32_t top, int32_t width, int32_t height) { *this = VRect(left, top, width, height); }

    void VRect::position(const VInt2& value)
    {
        m_XMin = value.x;
        m_YMin = value.y;
    }

    void VRect::size(const VInt2& value)
    {
        m_Width = value.x;
        m_Height = value.y;
    }

    void VRect::xMin(int32_t value)
    {
        // The far edge is read before m_XMin changes, so that it stays in place: x 10 and width 20
        // with a new xMin of 15 leave width 15.
        const int32_t far = xMax();
        m_XMin = value;
        m_Width = WrapSub(far, value);
    }

    void VRect::yMin(int32_t value)
    {
        const int32_t far = yMax();
        m_YMin = value;
        m_Height = WrapSub(far, value);
    }

    void VRect::min(const VInt2& value)
    {
        xMin(value.x);
        yMin(value.y);
    }

    void VRect::xMax(int32_t value) { m_Width = WrapSub(value, m_XMin); }

    void VRect::yMax(int32_t value) { m_Height = WrapSub(value, m_YMin); }

    void VRect::max(const VInt2& value)
    {
        xMax(value.x);
        yMax(value.y);
    }

    // The shift rounds down, so width 5 gives offset 2 and width -5 gives -3. The setter subtracts
    // the same offset, so a centre that was set reads back unchanged.
    VInt2 VRect::center() const { return VInt2(WrapAdd(m_XMin, m_Width >> 1), WrapAdd(m_YMin, m_Height >> 1)); }

    void VRect::center(const VInt2& value)
    {
        m_XMin = WrapSub(value.x, m_Width >> 1);
        m_YMin = WrapSub(value.y, m_Height >> 1);
    }

    bool VRect::Contains(const VInt2& point) const
    {
        return point.x >= xMin() && point.x < xMax() && point.y >= yMin() && point.y < yMax();
    }

    bool VRect::Contains(const VInt3& point) const { return Contains(VInt2(point.x, point.y)); }

    bool VRect::Contains(const VInt3& point, bool allowInverse) const
    {
        if (!allowInverse)
            return Contains(point);
        // An inverted axis includes its stored corner and excludes the far edge: min 10 with
        // extent -4 covers 7 to 10.
        const auto within = [](int32_t p, int32_t min, int32_t max, int32_t extent) {
            return extent < 0 ? (p <= min && p > max) : (p >= min && p < max);
        };
        return within(point.x, xMin(), xMax(), m_Width) && within(point.y, yMin(), yMax(), m_Height);
    }

    VRect VRect::OrderMinMax(VRect rect)
    {
        if (rect.xMin() > rect.xMax())
        {
            // The first setter overwrites the minimum, so it is saved. From x 10 and width -4,
            // xMin(6) leaves width 0 and xMax(10) then makes it 4.
            const int32_t oldMin = rect.xMin();
            rect.xMin(rect.xMax());
            rect.xMax(oldMin);
        }
        if (rect.yMin() > rect.yMax())
        {
            const int32_t oldMin = rect.yMin();
            rect.yMin(rect.yMax());
            rect.yMax(oldMin);
        }
        return rect;
    }

    bool VRect::Overlaps(const VRect& other) const
    {
        // The comparisons are strict, so rectangles that only share an edge do not overlap.
        return other.xMax() > xMin() && other.xMin() < xMax() && other.yMax() > yMin() && other.yMin() < yMax();
    }

    bool VRect::Overlaps(const VRect& other, bool allowInverse) const
    {
        if (!allowInverse)
            return Overlaps(other);
        return OrderMinMax(*this).Overlaps(OrderMinMax(other));
    }

    std::string VRect::ToString() const
    {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", static_cast<double>(m_XMin),
                      static_cast<double>(m_YMin), static_cast<double>(m_Width), static_cast<double>(m_Height));
        return buffer;
    }
}
