#pragma once

#include <cmath>
#include <cstdint>

namespace OrvModel
{
    // Exact integer square roots and quotients from floating-point estimates. The estimate is
    // only a starting point: an integer check then moves it to the exact result, so the results
    // never depend on how the floating-point steps were rounded or compiled.
    //
    // Why the estimate is within one of the truth. Every operand used here is an integer below
    // 2^52, so it converts to double exactly. Each floating-point step has a relative error below
    // 2^-52 whatever the rounding mode or any extra intermediate precision. One division thus
    // misses a quotient below 2^51 by less than 0.5; a reciprocal and a product (two steps, a
    // relative error just above 2^-51) miss a quotient below 2^50 by less than 1. The callers
    // below keep to those bounds, so the correction loops run at most once each; they also give
    // the exact quotient from any other estimate, and their remainders stay far inside 64 bits.
    namespace Fixed
    {
        // floor(sqrt(a)), exact for every a. Below 2^62 the root is at most 2^31, so the check
        // runs in 64 bits: root^2 <= a < (root + 1)^2, the second half as a - root^2 <= 2 root.
        inline uint64_t FloorSqrt(uint64_t a)
        {
            if (a < (uint64_t{1} << 62))
            {
                // Signed conversions are the cheap ones, and a fits. sqrt is monotonic and exact
                // at 2^62, so the estimate is at most 2^31; the bound keeps the products in range
                // whatever the estimate.
                auto root = static_cast<uint64_t>(static_cast<int64_t>(std::sqrt(static_cast<double>(static_cast<int64_t>(a)))));
                root = root < (uint64_t{1} << 31) ? root : (uint64_t{1} << 31);
                while (root * root > a)
                    --root;
                while (a - root * root > 2 * root)
                    ++root;
                return root;
            }
            __extension__ typedef unsigned __int128 Wide;
            auto root = static_cast<uint64_t>(std::sqrt(static_cast<double>(a)));
            root = root < 0xFFFFFFFFu ? root : 0xFFFFFFFFu;
            while (static_cast<Wide>(root) * root > a)
                --root;
            while (root < 0xFFFFFFFFu && static_cast<Wide>(root + 1) * (root + 1) <= a)
                ++root;
            return root;
        }

        // Magnitudes strictly below this take the estimated path.
        inline constexpr int64_t EstimateLimit = int64_t{1} << 50;

        // Whether |v| < EstimateLimit (through unsigned arithmetic, so no value overflows).
        constexpr bool FitsEstimate(int64_t v)
        {
            return static_cast<uint64_t>(v) + static_cast<uint64_t>(EstimateLimit - 1) < static_cast<uint64_t>(2 * EstimateLimit - 1);
        }

        // floor(n / d) from the estimate q, for 0 <= n < 2^52 and 0 < d < 2^52.
        constexpr int64_t CorrectQuotient(int64_t n, int64_t d, int64_t q)
        {
            int64_t r = n - q * d;
            while (r < 0)
            {
                --q;
                r += d;
            }
            while (r >= d)
            {
                ++q;
                r -= d;
            }
            return q;
        }

        // Rounded division (halves away from zero) for |a| and |b| below EstimateLimit, b != 0:
        // the floor of (|a| + |b|/2) / |b| with the sign of a / b.
        inline int64_t EstimatedRoundedDivide(int64_t a, int64_t b)
        {
            const int64_t magA = a < 0 ? -a : a;
            const int64_t magB = b < 0 ? -b : b;
            const int64_t n = magA + (magB >> 1);
            const auto estimate = static_cast<int64_t>(static_cast<double>(n) / static_cast<double>(magB));
            const int64_t q = CorrectQuotient(n, magB, estimate);
            return (a < 0) != (b < 0) ? -q : q;
        }

        // A divisor shared by several rounded divisions: its reciprocal is formed once.
        struct SharedDivisor
        {
            int64_t d;        // the divisor, 0 < d < EstimateLimit
            double inverse;   // 1 / d, rounded

            explicit SharedDivisor(int64_t divisor) : d(divisor), inverse(1.0 / static_cast<double>(divisor)) {}

            // Whether a rounded division of a by d may use the reciprocal (|a| < 2^49, so the
            // rounded-up dividend and the quotient stay below 2^50).
            static constexpr bool Fits(int64_t a)
            {
                constexpr uint64_t Limit = uint64_t{1} << 49;
                return static_cast<uint64_t>(a) + (Limit - 1) < 2 * Limit - 1;
            }

            // Divide(a, d) rounded, halves away from zero; requires Fits(a).
            int64_t Divide(int64_t a) const
            {
                const int64_t magA = a < 0 ? -a : a;
                const int64_t n = magA + (d >> 1);
                const auto estimate = static_cast<int64_t>(static_cast<double>(n) * inverse);
                const int64_t q = CorrectQuotient(n, d, estimate);
                return a < 0 ? -q : q;
            }
        };
    }
}
