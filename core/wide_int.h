// 128-bit integers for the drawing arithmetic, whose intermediate values
// (squares of 64-bit coordinates, products of error terms) exceed 64 bits.
// Where the compiler has a native 128-bit type, WideInt and WideUnsigned are
// that type; elsewhere (32-bit targets) they are Int128Of below, which gives
// the same results: two's-complement wrapping, division truncating toward
// zero, remainders taking the dividend's sign.
#ifndef CORE_WIDE_INT_H
#define CORE_WIDE_INT_H

#include <cmath>
#include <concepts>
#include <cstdint>

template <bool Signed>
class Int128Of {
public:
    constexpr Int128Of() = default;
    template <std::integral T>
    constexpr Int128Of(T v)  // NOLINT: implicit, as integer promotion
        : lo_(static_cast<uint64_t>(v)), hi_(std::is_signed_v<T> && v < 0 ? ~uint64_t{0} : 0) {}
    template <bool OtherSigned>
    explicit constexpr Int128Of(Int128Of<OtherSigned> v) : lo_(v.Low()), hi_(v.High()) {}
    // Truncation toward zero of a finite double below 2^127 in magnitude.
    explicit Int128Of(double v) {
        const bool negative = v < 0;
        const double m = negative ? -v : v;
        constexpr double kTwo64 = 18446744073709551616.0;
        const double high = static_cast<double>(static_cast<uint64_t>(m / kTwo64));
        hi_ = static_cast<uint64_t>(high);
        lo_ = static_cast<uint64_t>(m - high * kTwo64);
        if (negative) *this = -*this;
    }

    static constexpr Int128Of FromWords(uint64_t high, uint64_t low) {
        Int128Of r;
        r.hi_ = high;
        r.lo_ = low;
        return r;
    }
    constexpr uint64_t Low() const { return lo_; }
    constexpr uint64_t High() const { return hi_; }
    constexpr bool Negative() const { return Signed && (hi_ >> 63) != 0; }

    template <std::integral T>
    explicit constexpr operator T() const {
        if constexpr (std::same_as<T, bool>)
            return (lo_ | hi_) != 0;
        else
            return static_cast<T>(lo_);
    }
    // Rounded once, to nearest: the top 64 bits with a sticky bit for the
    // rest round as the whole value does.
    explicit operator double() const { return ToFloating<double>(); }
    explicit operator float() const { return ToFloating<float>(); }

    friend constexpr Int128Of operator+(Int128Of a, Int128Of b) {
        const uint64_t lo = a.lo_ + b.lo_;
        return FromWords(a.hi_ + b.hi_ + (lo < a.lo_ ? 1 : 0), lo);
    }
    friend constexpr Int128Of operator-(Int128Of a, Int128Of b) {
        const uint64_t lo = a.lo_ - b.lo_;
        return FromWords(a.hi_ - b.hi_ - (a.lo_ < b.lo_ ? 1 : 0), lo);
    }
    constexpr Int128Of operator-() const { return Int128Of{} - *this; }
    friend constexpr Int128Of operator*(Int128Of a, Int128Of b) {
        uint64_t high = 0;
        const uint64_t low = MultiplyWords(a.lo_, b.lo_, &high);
        return FromWords(high + a.lo_ * b.hi_ + a.hi_ * b.lo_, low);
    }
    friend constexpr Int128Of operator/(Int128Of a, Int128Of b) { return Divide(a, b, nullptr); }
    friend constexpr Int128Of operator%(Int128Of a, Int128Of b) {
        Int128Of remainder;
        Divide(a, b, &remainder);
        return remainder;
    }
    friend constexpr Int128Of operator<<(Int128Of a, int n) {
        if (n == 0) return a;
        if (n >= 64) return FromWords(a.lo_ << (n - 64), 0);
        return FromWords(a.hi_ << n | a.lo_ >> (64 - n), a.lo_ << n);
    }
    friend constexpr Int128Of operator>>(Int128Of a, int n) {
        if (n == 0) return a;
        const uint64_t fill = a.Negative() ? ~uint64_t{0} : 0;
        if (n >= 64) return FromWords(fill, n == 64 ? a.hi_ : (a.hi_ >> (n - 64)) | (fill << (128 - n)));
        return FromWords((a.hi_ >> n) | (fill << (64 - n)), a.lo_ >> n | a.hi_ << (64 - n));
    }

    constexpr Int128Of& operator+=(Int128Of b) { return *this = *this + b; }
    constexpr Int128Of& operator-=(Int128Of b) { return *this = *this - b; }
    constexpr Int128Of& operator*=(Int128Of b) { return *this = *this * b; }
    constexpr Int128Of& operator/=(Int128Of b) { return *this = *this / b; }
    constexpr Int128Of& operator++() { return *this += 1; }
    constexpr Int128Of& operator--() { return *this -= 1; }

    friend constexpr bool operator==(Int128Of a, Int128Of b) { return a.lo_ == b.lo_ && a.hi_ == b.hi_; }
    friend constexpr bool operator<(Int128Of a, Int128Of b) {
        if (a.hi_ != b.hi_) {
            if constexpr (Signed)
                return static_cast<int64_t>(a.hi_) < static_cast<int64_t>(b.hi_);
            else
                return a.hi_ < b.hi_;
        }
        return a.lo_ < b.lo_;
    }
    friend constexpr bool operator>(Int128Of a, Int128Of b) { return b < a; }
    friend constexpr bool operator<=(Int128Of a, Int128Of b) { return !(b < a); }
    friend constexpr bool operator>=(Int128Of a, Int128Of b) { return !(a < b); }

private:
    template <typename F>
    F ToFloating() const {
        if (Negative()) return -(-*this).template ToFloating<F>();
        if (hi_ == 0) return static_cast<F>(lo_);
        int shift = 64;
        while (shift > 0 && (hi_ >> (shift - 1)) == 0) --shift;  // bits of the high word
        const uint64_t lost = shift == 64 ? lo_ : lo_ & ((uint64_t{1} << shift) - 1);
        const uint64_t top = shift == 64 ? hi_ : (hi_ << (64 - shift)) | (lo_ >> shift);
        return std::ldexp(static_cast<F>(top | (lost != 0 ? 1 : 0)), shift);
    }

    // The 128-bit product of two words: low word returned, high word stored.
    static constexpr uint64_t MultiplyWords(uint64_t a, uint64_t b, uint64_t* high) {
        const uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
        const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
        *high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
        return (middle << 32) | (p00 & 0xFFFFFFFF);
    }

    // Unsigned long division of the magnitudes, then the signs: the quotient
    // truncates toward zero and the remainder takes the dividend's sign.
    static constexpr Int128Of Divide(Int128Of a, Int128Of b, Int128Of* remainder) {
        const bool negativeA = a.Negative(), negativeB = b.Negative();
        Int128Of<false> n(negativeA ? -a : a), d(negativeB ? -b : b), q, r;
        if (d.High() == 0 && n.High() == 0) {
            q = d.Low() ? n.Low() / d.Low() : 0;
            r = d.Low() ? n.Low() % d.Low() : 0;
        } else {
            for (int bit = 127; bit >= 0; --bit) {
                r = r << 1;
                if (((bit >= 64 ? n.High() >> (bit - 64) : n.Low() >> bit) & 1) != 0) r = r + 1;
                if (r >= d) {
                    r = r - d;
                    q = q + (Int128Of<false>(1) << bit);
                }
            }
        }
        Int128Of quotient(q), rest(r);
        if (negativeA != negativeB) quotient = -quotient;
        if (negativeA) rest = -rest;
        if (remainder != nullptr) *remainder = rest;
        return quotient;
    }

    uint64_t lo_ = 0;
    uint64_t hi_ = 0;
};

using PortableInt128 = Int128Of<true>;
using PortableUInt128 = Int128Of<false>;

#ifdef __SIZEOF_INT128__
using WideInt = __int128;
using WideUnsigned = unsigned __int128;
#else
using WideInt = PortableInt128;
using WideUnsigned = PortableUInt128;
#endif

#endif
