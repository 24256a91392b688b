// The portable 128-bit integer that 32-bit builds draw with, against the
// compiler's own 128-bit type where there is one: every operation the drawing
// code uses, on random operands of every magnitude and on the edges.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/wide_int.h"

namespace {

#ifdef __SIZEOF_INT128__

using Native = __int128;
using NativeUnsigned = unsigned __int128;

// Rebuilds the native value from the two 64-bit words: the high word moved up 64 bits, ORed with
// the low word, and the 128 bits then read as signed.
Native AsNative(PortableInt128 v) { return static_cast<Native>((NativeUnsigned{v.High()} << 64) | v.Low()); }

// Splits the two's-complement bits of a native value into the high and low 64-bit words that
// FromWords takes.
PortableInt128 AsPortable(Native v) {
    const auto u = static_cast<NativeUnsigned>(v);
    return PortableInt128::FromWords(static_cast<uint64_t>(u >> 64), static_cast<uint64_t>(u));
}

// Operands of every magnitude: small, around 2^32, 2^63 and 2^100, both signs.
std::vector<Native> Operands() {
    // A fixed seed, so every run draws the same operands and a failure can be repeated.
    std::mt19937_64 random(128);
    std::vector<Native> values = {
        0, 1, -1, 2, -2, 255, INT64_MAX, INT64_MIN, Native{INT64_MAX} + 1, (Native{1} << 100) - 1, -(Native{1} << 100)};
    for (int bits : {8, 31, 33, 62, 64, 65, 100, 126})
        for (int i = 0; i < 12; ++i) {
            // Keeps the top `bits` of a random 128-bit value, so the operand has at most that many
            // bits; with bits 8 it lies in 0 to 255.
            Native v = static_cast<Native>((NativeUnsigned{random()} << 64 | random()) >> (128 - bits));
            // Odd draws are negated, so each width is tried with both signs.
            values.push_back(i % 2 ? -v : v);
        }
    return values;
}

TEST(PortableInt128, AgreesWithTheNativeType) {
    const std::vector<Native> values = Operands();
    for (Native a : values)
        for (Native b : values) {
            const PortableInt128 pa = AsPortable(a), pb = AsPortable(b);
            const auto ua = static_cast<NativeUnsigned>(a), ub = static_cast<NativeUnsigned>(b);
            // On failure both operands are printed as doubles, which is only approximate for
            // values beyond 2^53.
            SCOPED_TRACE(static_cast<double>(a));
            SCOPED_TRACE(static_cast<double>(b));
            // Expected sums, differences and products are computed unsigned, where the native type
            // wraps by definition, so the portable type must wrap the same way on overflow.
            ASSERT_EQ(AsNative(pa + pb), static_cast<Native>(ua + ub));
            ASSERT_EQ(AsNative(pa - pb), static_cast<Native>(ua - ub));
            ASSERT_EQ(AsNative(pa * pb), static_cast<Native>(ua * ub));
            ASSERT_EQ(pa < pb, a < b);
            ASSERT_EQ(pa == pb, a == b);
            // Skips division by zero and the most negative value divided by -1, the one signed
            // quotient that does not fit in 128 bits.
            if (b != 0 && !(a == (Native{1} << 127) && b == -1)) {
                ASSERT_EQ(AsNative(pa / pb), a / b);
                ASSERT_EQ(AsNative(pa % pb), a % b);
            }
            // The unsigned type reads the same bits, so -1 must order as the largest value here.
            const PortableUInt128 qa(pa), qb(pb);
            ASSERT_EQ(qa < qb, ua < ub);
            if (ub != 0) {
                ASSERT_EQ(AsNative(PortableInt128(qa / qb)), static_cast<Native>(ua / ub));
            }
        }
    for (Native a : values) {
        const PortableInt128 p = AsPortable(a);
        // Negation is also checked unsigned, so negating the most negative value must give it
        // back.
        ASSERT_EQ(AsNative(-p), static_cast<Native>(-static_cast<NativeUnsigned>(a)));
        ASSERT_EQ(static_cast<int64_t>(p), static_cast<int64_t>(a));
        ASSERT_EQ(static_cast<double>(p), static_cast<double>(a));
        ASSERT_EQ(static_cast<float>(p), static_cast<float>(a));
        // Shift counts cover zero, the edges around the 32 and 64-bit word boundaries, and the
        // largest legal count.
        for (int n : {0, 1, 31, 63, 64, 65, 100, 127}) {
            ASSERT_EQ(AsNative(p << n), static_cast<Native>(static_cast<NativeUnsigned>(a) << n)) << n;
            ASSERT_EQ(AsNative(p >> n), a >> n) << n;
        }
    }
    // Conversion from double truncates toward zero (1.5 gives 1, -1.5 gives -1); the list reaches
    // past 64 bits and the negative 2^100.
    for (double d : {0.0, 1.5, -1.5, 4294967296.5, -9.3e18, 1.8e19, -3.1e25, 0x1p100, -0x1p100})
        ASSERT_EQ(AsNative(PortableInt128(d)), static_cast<Native>(d)) << d;
}

#else

// Without a native 128-bit type there is nothing to compare against, so the test reports itself
// skipped rather than passed.
TEST(PortableInt128, AgreesWithTheNativeType) { GTEST_SKIP() << "no native 128-bit type to compare with"; }

#endif

}  // namespace
