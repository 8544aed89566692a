#pragma once

#include <array>
#include <cstdint>

namespace OrvModel
{
    // Sine and cosine of 4096 equal steps around the circle, scaled by 10000.
    struct SinCosLookupTable
    {
        static constexpr int32_t BITS = 12;
        static constexpr int32_t MASK = 4095;
        static constexpr int32_t COUNT = 4096;
        static constexpr int32_t FACTOR = 10000;
        static constexpr int32_t NOM_MUL = FACTOR * COUNT;

        // Entry i = round(sin(2*pi*i/4096) * 10000); built on first use.
        static const std::array<int32_t, COUNT>& sin_table();
        // Entry i = round(cos(2*pi*i/4096) * 10000); built on first use.
        static const std::array<int32_t, COUNT>& cos_table();
        // Table index of the angle nom/den radians; negative angles wrap around.
        static int32_t getIndex(int64_t nom, int64_t den);
    };

    // atan2 of the first-quadrant grid 0..127 x 0..127, scaled by 10000.
    struct Atan2LookupTable
    {
        static constexpr int32_t BITS = 7;
        static constexpr int32_t BITS2 = 14;
        static constexpr int32_t MASK = 16383;
        static constexpr int32_t COUNT = 16384;
        static constexpr int32_t DIM = 128;
        static_assert(DIM * DIM == COUNT, "DIM is the integer square root of COUNT");

        // Entry 128*j + i = round(atan2(j, i) * 10000); built on first use.
        static const std::array<int32_t, COUNT>& table();
    };

    // acos of 1025 evenly spaced cosines from -1 to 1, scaled by 10000.
    struct AcosLookupTable
    {
        static constexpr int32_t COUNT = 1024;
        static constexpr int32_t HALF_COUNT = 512;

        // Entry k = round(acos((k - 512) / 512) * 10000); built on first use.
        static const std::array<int32_t, COUNT + 1>& table();
    };
}
