#pragma once
// A valid PNG of any size, every pixel transparent black, written without ever holding its
// pixels: one fixed-Huffman deflate block of back-references (13 bits per 258 zero bytes), so a
// 12,000 x 12,000 picture is a 3.6 MB file.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace zel::test {

namespace zero_png {

struct Bits {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int n = 0;
    void put(uint32_t bit) {
        acc |= (bit & 1u) << n;
        if (++n == 8) {
            out.push_back(static_cast<uint8_t>(acc));
            acc = 0;
            n = 0;
        }
    }
    // A Huffman code goes in from its most significant bit.
    void code(uint32_t c, int length) {
        for (int i = length - 1; i >= 0; --i) put(c >> i);
    }
    void flush() {
        while (n) put(0);
    }
};

inline uint32_t crc32(const uint8_t* p, size_t n, uint32_t c = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c;
}

inline void be32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

inline void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    be32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    be32(png, crc32(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

}  // namespace zero_png

inline std::vector<uint8_t> zeroPng(uint32_t width, uint32_t height) {
    using namespace zero_png;
    // Each row is its filter byte (0) and its pixels (all 0): the whole image is zeros.
    const uint64_t total = static_cast<uint64_t>(height) * (1 + static_cast<uint64_t>(width) * 4);
    Bits b;
    b.put(1);  // the last block
    b.put(1);  // BTYPE 01, fixed Huffman codes: a number field, low bit first
    b.put(0);
    b.code(0x30, 8);  // a literal 0
    uint64_t left = total - 1;
    for (; left >= 258; left -= 258) {
        b.code(0xC5, 8);  // length 258 (code 285)
        b.code(0, 5);     // distance 1
    }
    for (; left > 0; --left) b.code(0x30, 8);
    b.code(0, 7);  // end of block
    b.flush();
    std::vector<uint8_t> z = {0x78, 0x01};
    z.insert(z.end(), b.out.begin(), b.out.end());
    be32(z, static_cast<uint32_t>((total % 65521u) << 16 | 1u));  // Adler-32 of zeros
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

inline void writeZeroPng(const std::string& path, uint32_t width, uint32_t height) {
    const std::vector<uint8_t> png = zeroPng(width, height);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

}  // namespace zel::test
