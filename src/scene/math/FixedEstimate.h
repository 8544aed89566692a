#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace OrvModel
{
    // Fast exact forms of the integer square root and of rounded division by a shared divisor.
    // Both start from an estimate and finish with an integer check that makes the result exact,
    // so nothing depends on how floating-point steps were rounded or compiled.
    namespace Fixed
    {
        // sqrt(a) in double for a >= 0, as an estimate. On x86-64 the conversion and square-root
        // instructions themselves: std::sqrt also handles errno for negative arguments, and that
        // library call makes every caller save registers. Elsewhere std::sqrt.
        inline double SqrtEstimate(int64_t a)
        {
#if defined(__SSE2__) && defined(__x86_64__)
            const __m128d v = _mm_cvtsi64_sd(_mm_setzero_pd(), a);
            return _mm_cvtsd_f64(_mm_sqrt_sd(v, v));
#else
            return std::sqrt(static_cast<double>(a));
#endif
        }

        // floor(sqrt(a)) for a < 2^62. The double root is only an estimate: the integer check
        // root^2 <= a < (root + 1)^2 (the second half as a - root^2 <= 2 root) moves it to the
        // floor. A correctly rounded sqrt is off by at most one, so each loop runs at most once;
        // any other estimate gives the same result, more slowly. sqrt is monotonic and exact at
        // 2^62, so the estimate is at most 2^31 and the products fit in 64 bits; the bound keeps
        // them there whatever the estimate. The signed conversions are the cheap ones.
        inline uint64_t FloorSqrtBelow62(uint64_t a)
        {
            auto root = static_cast<uint64_t>(static_cast<int64_t>(SqrtEstimate(static_cast<int64_t>(a))));
            root = root < (uint64_t{1} << 31) ? root : (uint64_t{1} << 31);
            while (root * root > a)
                --root;
            while (a - root * root > 2 * root)
                ++root;
            return root;
        }

        // floor(sqrt(a)), exact for every a; above 2^62 the check runs in 128 bits.
        inline uint64_t FloorSqrt(uint64_t a)
        {
            if (a < (uint64_t{1} << 62))
                return FloorSqrtBelow62(a);
            __extension__ typedef unsigned __int128 Wide;
            auto root = static_cast<uint64_t>(std::sqrt(static_cast<double>(a)));
            root = root < 0xFFFFFFFFu ? root : 0xFFFFFFFFu;
            while (static_cast<Wide>(root) * root > a)
                --root;
            while (root < 0xFFFFFFFFu && static_cast<Wide>(root + 1) * (root + 1) <= a)
                ++root;
            return root;
        }

        // q + 1, out of line: the call keeps the rare quotient correction a predicted branch,
        // so results do not wait for the remainder check (a select would put it in their path).
        [[gnu::noinline]] inline uint64_t NextQuotient(uint64_t q) { return q + 1; }

        // All ones for a negative value, else zero.
        constexpr uint64_t SignMask(int64_t v) { return uint64_t{0} - (static_cast<uint64_t>(v) >> 63); }

        // A positive divisor shared by several rounded divisions. Its integer reciprocal
        // m = floor((2^64 - 1) / d) is formed once; each quotient is then a multiplication.
        //
        // Exactness: write 2^64 - 1 = m d + t with 0 <= t < d. For the rounded-up dividend
        // n < 2^64, the estimate e = floor(n m / 2^64) satisfies n/d - n m / 2^64 =
        // (n/d)(1 + t) / 2^64 <= n / 2^64 < 1, and n m / 2^64 <= n/d, so e is floor(n/d) or one
        // less. One remainder check (n - e d >= d) settles it.
        struct SharedDivisor
        {
            uint64_t d;   // the divisor, > 0
            uint64_t m;   // floor((2^64 - 1) / d)

            explicit SharedDivisor(int64_t divisor)
                : d(static_cast<uint64_t>(divisor)), m(~uint64_t{0} / static_cast<uint64_t>(divisor))
            {
            }

            // Divide(a, d): rounded to nearest, halves away from zero, for every 64-bit a (the
            // one quotient out of range, min / 1, wraps as the plain division does).
            int64_t Divide(int64_t a) const
            {
                __extension__ typedef unsigned __int128 Wide;
                // The sign is applied through a mask rather than a branch: signs of real inputs
                // are unpredictable.
                const uint64_t sign = SignMask(a);
                const uint64_t n = ((static_cast<uint64_t>(a) ^ sign) - sign) + (d >> 1);  // < 2^63 + 2^62
                uint64_t q = static_cast<uint64_t>((static_cast<Wide>(n) * m) >> 64);
                // Rarely true (about once in d).
                if (n - q * d >= d) [[unlikely]]
                    q = NextQuotient(q);
                return static_cast<int64_t>((q ^ sign) - sign);
            }
        };

        // A divisor d >= 2 with its rounded-up reciprocal m = ceil(2^64 / d), for dividends n
        // with n (d - 1) < 2^64: the quotient is then one multiplication, exact with no check.
        //
        // Exactness: m d = 2^64 + e with 0 <= e <= d - 1, so n m / 2^64 = n/d + n e / (d 2^64),
        // and n e < 2^64 makes the added term less than 1/d. The fraction of n/d is a multiple
        // of 1/d, at most (d - 1)/d, so the sum stays below the next integer and its floor is
        // floor(n/d). m = floor((2^64 - 1) / d) + 1 is ceil(2^64 / d) for every d >= 1, and fits
        // in 64 bits from d = 2.
        struct BoundedDivisor
        {
            uint64_t d;   // the divisor, >= 2
            uint64_t m;   // ceil(2^64 / d)

            explicit BoundedDivisor(uint64_t divisor) : d(divisor), m(~uint64_t{0} / divisor + 1) {}

            // Divide(a, d): rounded to nearest, halves away from zero, for dividends with
            // (|a| + d/2) (d - 1) < 2^64.
            int64_t Divide(int64_t a) const
            {
                __extension__ typedef unsigned __int128 Wide;
                const uint64_t sign = SignMask(a);
                const uint64_t n = ((static_cast<uint64_t>(a) ^ sign) - sign) + (d >> 1);
                const auto q = static_cast<uint64_t>((static_cast<Wide>(n) * m) >> 64);
                return static_cast<int64_t>((q ^ sign) - sign);
            }
        };
    }
}
