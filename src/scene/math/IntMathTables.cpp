/*
 * Supplies sine, cosine, atan2 and acos as integer tables, plus the mapping from an angle to a
 * slot shared by the sine and cosine tables. Each table is a function-local static filled by a
 * lambda, so the first call builds it, concurrent first calls wait for it, and later calls return
 * the same array.
 */
#include "scene/math/IntMathTables.h"

#include "scene/math/VInt.h"

#include <cmath>

namespace OrvModel
{
    namespace
    {
        // The tables are filled once from the math library in extended precision. No entry lies
        // anywhere near a rounding tie, so every conforming libm yields the same integers.
        constexpr long double Pi = 3.141592653589793238462643383279502884L;

        int32_t Scaled(long double value) { return static_cast<int32_t>(std::lround(value * 10000.0L)); }
    }

    const std::array<int32_t, SinCosLookupTable::COUNT>& SinCosLookupTable::sin_table()
    {
        static const std::array<int32_t, COUNT> table = [] {
            std::array<int32_t, COUNT> t{};
            // The product is already long double when it meets COUNT, so no integer division
            // occurs; entry 1024 is a quarter turn, 10000.
            for (int32_t i = 0; i < COUNT; ++i)
                t[static_cast<size_t>(i)] = Scaled(std::sin(2.0L * Pi * i / COUNT));
            return t;
        }();
        return table;
    }

    const std::array<int32_t, SinCosLookupTable::COUNT>& SinCosLookupTable::cos_table()
    {
        static const std::array<int32_t, COUNT> table = [] {
            std::array<int32_t, COUNT> t{};
            for (int32_t i = 0; i < COUNT; ++i)
                t[static_cast<size_t>(i)] = Scaled(std::cos(2.0L * Pi * i / COUNT));
            return t;
        }();
        return table;
    }

    int32_t SinCosLookupTable::getIndex(int64_t nom, int64_t den)
    {
        // Converts radians to steps, truncating toward zero: 15708/10000 gives 643399680000 /
        // 628320000 = 1024. The mask then folds whole turns away, so 5000 becomes 904 and -1
        // becomes 4095.
        const int64_t turns = Fixed::WrapDiv(Fixed::WrapMul<int64_t>(nom, NOM_MUL), Fixed::WrapMul<int64_t>(den, 62832));
        return static_cast<int32_t>(turns) & MASK;
    }

    const std::array<int32_t, Atan2LookupTable::COUNT>& Atan2LookupTable::table()
    {
        static const std::array<int32_t, COUNT> table = [] {
            std::array<int32_t, COUNT> t{};
            for (int32_t j = 0; j < DIM; ++j)
                for (int32_t i = 0; i < DIM; ++i)
                    t[static_cast<size_t>(DIM * j + i)] = (i == 0 && j == 0) ? 0 : Scaled(std::atan2(static_cast<long double>(j), static_cast<long double>(i)));
            return t;
        }();
        return table;
    }

    const std::array<int32_t, AcosLookupTable::COUNT + 1>& AcosLookupTable::table()
    {
        static const std::array<int32_t, COUNT + 1> table = [] {
            std::array<int32_t, COUNT + 1> t{};
            for (int32_t k = 0; k <= COUNT; ++k)
                t[static_cast<size_t>(k)] = Scaled(std::acos(static_cast<long double>(k - HALF_COUNT) / HALF_COUNT));
            return t;
        }();
        return table;
    }
}
