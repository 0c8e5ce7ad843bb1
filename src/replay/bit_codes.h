#pragma once
// The bit stream of a replay file (format 2, docs/replays.md): numbers as exponential-Golomb
// codes whose order follows the size of the numbers coded on the same channel lately, and small
// symbols by their place in a list of the ones seen last. A run's residuals are small most of the
// time and now and then large: these codes take a few bits for the first, and stay short for the
// second, where a varint spends a whole byte or more on each.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace zel::replay {

// One kind of number (a pose's x residual, the steering's, a frame's): the order of its next
// code is the bit width of the mean of its last sixteen or so numbers, less one.
class Channel {
public:
    int order() const {
        const uint64_t mean = sum_ >> 4;
        return mean ? std::bit_width(mean) - 1 : 0;
    }
    void seen(uint64_t v) { sum_ = sum_ + std::min<uint64_t>(v, kLargest) - (sum_ >> 4); }

private:
    static constexpr uint64_t kLargest = uint64_t{1} << 40;
    uint64_t sum_ = 0;  // about 16 times the mean
};

// Leading zeros and order of a code together: no number the file keeps needs more.
inline constexpr int kMaxCodeBits = 48;

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    // The low `n` bits of `v`, the highest first.
    void bits(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1);
    }
    // `v` as an exponential-Golomb code of order k: v + 2^k in binary after as many zeros as it
    // has bits beyond k + 1.
    void golomb(uint64_t v, int k) {
        const uint64_t w = v + (uint64_t{1} << k);
        const int n = std::bit_width(w);
        bits(0, n - 1 - k);
        bits(w, n);
    }
    void code(uint64_t v, Channel& c) {
        golomb(v, c.order());
        c.seen(v);
    }
    // The last byte filled up with zero bits.
    void flush() {
        if (used_) out_.push_back(cur_);
        cur_ = 0;
        used_ = 0;
    }

private:
    void bit(uint64_t b) {
        cur_ = static_cast<uint8_t>(cur_ | b << (7 - used_));
        if (++used_ == 8) flush();
    }
    std::vector<uint8_t>& out_;
    uint8_t cur_ = 0;
    int used_ = 0;
};

// Every read fails (returns false) past the end of the bytes or on a code longer than any
// the file writes.
class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> b) : b_(b), end_(b.size() * 8) {}
    // The next `n` bits (at most 56), the first read the highest.
    bool bits(int n, uint64_t& v) {
        if (static_cast<std::size_t>(n) > end_ - at_) return false;
        v = n ? peek() >> (64 - n) : 0;
        at_ += static_cast<std::size_t>(n);
        return true;
    }
    bool golomb(int k, uint64_t& v) {
        // The next 57 bits at least are in the window: a code's zeros all fit in it.
        const int zeros = std::countl_zero(peek());
        if (zeros + k > kMaxCodeBits || static_cast<std::size_t>(zeros) + 1 > end_ - at_) return false;
        at_ += static_cast<std::size_t>(zeros) + 1;
        uint64_t rest = 0;
        if (!bits(zeros + k, rest)) return false;
        v = ((uint64_t{1} << (zeros + k)) | rest) - (uint64_t{1} << k);
        return true;
    }
    bool code(Channel& c, uint64_t& v) {
        if (!golomb(c.order(), v)) return false;
        c.seen(v);
        return true;
    }
    // Whether what is left of the last byte is zero bits.
    bool paddedWithZeros() const {
        const std::size_t left = end_ - at_;
        return left < 8 && (left == 0 || peek() >> (64 - left) == 0);
    }
    std::size_t bytesUsed() const { return (at_ + 7) / 8; }

private:
    // The 64 bits from the next one on (zeros past the end; the lowest few may be zeros that
    // are not the stream's).
    uint64_t peek() const {
        const std::size_t byte = at_ / 8;
        uint64_t v = 0;
        if (byte + 8 <= b_.size()) {
            std::memcpy(&v, b_.data() + byte, 8);
            if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
        } else {
            for (std::size_t i = 0; i < 8; ++i) v = v << 8 | (byte + i < b_.size() ? b_[byte + i] : 0);
        }
        return v << (at_ % 8);
    }
    std::span<const uint8_t> b_;
    std::size_t at_ = 0, end_ = 0;
};

// Byte-sized symbols (an input record's head) by their place among the last few seen, a new one
// as the list's length and then its eight bits: a run repeats a handful of them.
class RecentSymbols {
public:
    void write(BitWriter& w, uint8_t s) {
        const auto at = std::find(list_.begin(), list_.end(), s);
        const std::size_t i = static_cast<std::size_t>(at - list_.begin());
        w.golomb(i, 0);
        if (at == list_.end()) w.bits(s, 8);
        promote(i, s);
    }
    bool read(BitReader& r, uint8_t& s) {
        uint64_t i = 0;
        if (!r.golomb(0, i) || i > list_.size()) return false;
        if (i == list_.size()) {
            uint64_t raw = 0;
            if (!r.bits(8, raw)) return false;
            s = static_cast<uint8_t>(raw);
            // A new symbol already in the list is no file this game writes.
            if (std::find(list_.begin(), list_.end(), s) != list_.end()) return false;
        } else {
            s = list_[i];
        }
        promote(static_cast<std::size_t>(i), s);
        return true;
    }

private:
    static constexpr std::size_t kKept = 16;
    void promote(std::size_t i, uint8_t s) {
        if (i < list_.size()) list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
        list_.insert(list_.begin(), s);
        if (list_.size() > kKept) list_.pop_back();
    }
    std::vector<uint8_t> list_;
};

}  // namespace zel::replay
