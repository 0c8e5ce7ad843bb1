/*
 * Decodes a RIFF WAVE image into interleaved float samples. readWavSamples loads a file under the
 * size cap and passes its bytes to parseWav, which walks the chunks in file order, remembers the
 * format fields and converts at the first data chunk, ignoring whatever follows it. Every refusal
 * goes through fail and returns before the output is written, so a caller's WavSamples keeps its
 * earlier contents on failure.
 */
#include "platform/audio/openal_wav.h"

#include "platform/store/atomic_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// Assembles little-endian bytes one at a time, so neither the alignment of p nor the host's byte
// order matters. The casts come before the shifts because a byte of 128 or more shifted left by 24
// would not fit an int.
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

// Relies on parseWav having checked the format and width: any float width but 32 is read as 64,
// and any integer width not listed is read as 32. Integers are divided by half their range, so
// 16-bit -32768 gives exactly -1 and 32767 gives just under 1.
float sampleAt(const uint8_t* p, uint16_t format, int bits) {
    if (format == kFloat) {
        double d;
        if (bits == 32) {
            float f;
            uint32_t v = u32(p);
            std::memcpy(&f, &v, 4);
            d = f;
        } else {
            uint64_t v = static_cast<uint64_t>(u32(p)) | static_cast<uint64_t>(u32(p + 4)) << 32;
            std::memcpy(&d, &v, 8);
        }
        // Not-a-number is silence; anything huge clips (a double past the float range has no float).
        if (std::isnan(d)) return 0.f;
        return static_cast<float>(std::clamp(d, -1e6, 1e6));
    }
    switch (bits) {
        // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
        // about 0.992.
        case 8: return (static_cast<float>(p[0]) - 128.f) / 128.f;
        case 16: return static_cast<float>(static_cast<int16_t>(u16(p))) / 32768.f;
        case 24: {
            // The three bytes go into the top of a 32-bit word so that the shift back down by 8
            // copies the sign: FF FF FF becomes 0xFFFFFF00, then -1.
            int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                             static_cast<uint32_t>(p[2]) << 24) >>
                        8;
            return static_cast<float>(v) / 8388608.f;
        }
        default: return static_cast<float>(static_cast<int32_t>(u32(p))) / 2147483648.f;
    }
}

}  // namespace

bool parseWav(std::span<const uint8_t> bytes, WavSamples& out, std::string* error) {
    const size_t n = bytes.size();
    const uint8_t* b = bytes.data();
    if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
        return fail(error, "not a RIFF WAVE file");
    }
    bool haveFormat = false;
    uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    size_t pos = 12;
    while (pos + 8 <= n) {
        const uint8_t* chunk = b + pos;
        const size_t size = u32(chunk + 4);
        const size_t body = pos + 8;
        // Cannot wrap below zero, since the loop condition guarantees that the eight header bytes
        // fit.
        const size_t avail = n - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || size > avail) return fail(error, "the format chunk is damaged");
            const uint8_t* f = b + body;
            format = u16(f);
            channels = u16(f + 2);
            rate = u32(f + 4);
            blockAlign = u16(f + 12);
            bits = u16(f + 14);
            if (format == kExtensible) {
                if (size < 40) return fail(error, "the extensible format chunk is too short");
                format = u16(f + 24);  // the first two bytes of the sub-format GUID
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return fail(error, "the data chunk comes before the format chunk");
            if (format != kPcm && format != kFloat) return fail(error, "not PCM or float samples");
            const bool bitsOk = format == kPcm ? (bits == 8 || bits == 16 || bits == 24 || bits == 32)
                                               : (bits == 32 || bits == 64);
            if (!bitsOk) return fail(error, std::to_string(bits) + "-bit samples are not supported");
            if (channels < 1 || channels > 8) return fail(error, std::to_string(channels) + " channels");
            if (rate < 1 || rate > 1000000) return fail(error, "sample rate " + std::to_string(rate));
            // Besides catching inconsistent headers, this makes the divisor below non-zero and the
            // samples contiguous, which the fixed stride in the copy loop needs. 16-bit stereo
            // must say 2 * 2 = 4.
            if (blockAlign != channels * (bits / 8)) return fail(error, "the block size does not match the format");
            // The division drops a trailing partial frame: 10 bytes in blocks of 4 give 2 frames.
            const size_t frames = std::min(size, avail) / blockAlign;
            if (frames == 0) return fail(error, "no samples");
            out.channels = channels;
            out.frequency = static_cast<int>(rate);
            out.samples.resize(frames * channels);
            const uint8_t* d = b + body;
            const int width = bits / 8;
            for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = sampleAt(d + i * width, format, bits);
            return true;
        }
        if (size > avail) break;
        // Chunks are padded to an even length and the pad byte is not counted in the size, so a
        // 5-byte body moves the position on by 6.
        pos = body + size + (size & 1);
    }
    return fail(error, haveFormat ? "no data chunk" : "no format chunk");
}

bool readWavSamples(const std::filesystem::path& file, WavSamples& out, std::string* error) {
    std::string why;
    auto bytes = readWholeFile(file, &why, kMaxWavBytes);  // regular files only
    if (!bytes) return fail(error, why);
    if (!parseWav(*bytes, out, &why)) return fail(error, file.string() + ": " + why);
    return true;
}

}  // namespace zel
