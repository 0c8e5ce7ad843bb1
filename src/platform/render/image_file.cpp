/*
 * Reads a picture file into RGBA pixels and shrinks such pictures level by level for mipmaps.
 * loadImage checks from cheap to costly (file size, header, sides, budget) and decodes only what
 * passes; each refusal leaves its reason in `why`. Nothing is remembered between calls, so the
 * caller keeps the running budget.
 */
#include "platform/render/image_file.h"

#include "platform/store/atomic_file.h"

#include <stb_image.h>

#include <fmt/format.h>

#include <algorithm>

namespace zel {

// Four bytes a pixel, times 4/3 for the smaller levels: 4096 x 4096 gives 89,478,485 bytes.
// Widening `width` first keeps the product out of int arithmetic.
long textureBytes(int width, int height) { return static_cast<long>(width) * height * 4 * 4 / 3; }

ImageRgba halved(const ImageRgba& image) {
    ImageRgba out;
    out.width = std::max(1, image.width / 2);
    out.height = std::max(1, image.height / 2);
    out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    // A side of one has no second pixel, so its step is 0 and the same pixel counts twice, which
    // leaves the mean right. The picture must hold at least one pixel.
    const int stepX = image.width > 1 ? 1 : 0, stepY = image.height > 1 ? 1 : 0;
    auto at = [&](int x, int y, int c) {
        return static_cast<unsigned>(image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4 + static_cast<size_t>(c)]);
    };
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // A width of 5 halves to 2: columns 0 to 3 are read and column 4 is left out.
            const int sx = 2 * x * stepX, sy = 2 * y * stepY;
            for (int c = 0; c < 4; ++c) {
                // The 2 added before the division rounds to nearest: samples 0, 0, 1, 1 give 1,
                // not 0.
                const unsigned sum = at(sx, sy, c) + at(sx + stepX, sy, c) + at(sx, sy + stepY, c) + at(sx + stepX, sy + stepY, c);
                out.rgba[(static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)) * 4 + static_cast<size_t>(c)] =
                    static_cast<uint8_t>((sum + 2) / 4);
            }
        }
    }
    return out;
}

std::optional<ImageRgba> loadImage(const std::filesystem::path& path, int maxSide, long budgetLeft, std::string& why) {
    auto bytes = readWholeFile(path, &why, kMaxImageFileBytes);
    if (!bytes) return std::nullopt;
    if (bytes->size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        why = path.string() + " is too large to be a picture";
        return std::nullopt;
    }
    const int length = static_cast<int>(bytes->size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes->data(), length, &w, &h, &channels)) {
        why = path.string() + " is not a picture the game reads (" + (stbi_failure_reason() ? stbi_failure_reason() : "unknown") + ")";
        return std::nullopt;
    }
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) {
        why = fmt::format("{} is {} x {}, larger than the {} x {} a picture may be", path.string(), w, h, maxSide, maxSide);
        return std::nullopt;
    }
    if (textureBytes(w, h) > budgetLeft) {
        why = fmt::format("{} ({} x {}) would take the textures past their budget of {} MiB", path.string(), w, h,
                          kTextureBudgetBytes >> 20);
        return std::nullopt;
    }
    // Asking for 4 channels has stb_image expand grey and RGB pictures, so the copy below can
    // count on four bytes a pixel.
    unsigned char* px = stbi_load_from_memory(bytes->data(), length, &w, &h, &channels, 4);
    if (!px) {
        why = path.string() + " cannot be decoded (" + (stbi_failure_reason() ? stbi_failure_reason() : "unknown") + ")";
        return std::nullopt;
    }
    ImageRgba out;
    out.width = w;
    out.height = h;
    out.rgba.assign(px, px + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(px);
    return out;
}

}  // namespace zel
