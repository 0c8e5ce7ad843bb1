#pragma once
// Pictures read from files for textures and sprites. The size is read from the file's header
// before a single pixel is decoded: a picture wider or taller than the cap, or one whose texture
// (mipmaps counted) would take the game's textures past their budget, is refused, and the caller
// draws its fallback instead. One 12,000 x 12,000 picture would otherwise take 2 GB.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zel {

// The widest and tallest picture a texture may be made of.
inline constexpr int kMaxTextureSide = 4096;
// All the textures made from files together, their mipmaps counted (a 4096 x 4096 picture is 85 MiB).
inline constexpr long kTextureBudgetBytes = 256L << 20;
// The largest picture file read at all.
inline constexpr std::size_t kMaxImageFileBytes = 64u << 20;

struct ImageRgba {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4, top row first
};

// What a texture of `width` x `height` takes, mipmaps counted.
long textureBytes(int width, int height);

// The next smaller picture of a mipmap chain: max(1, width / 2) x max(1, height / 2), each pixel
// the rounded mean of the 2 x 2 (or, along a side of one, 2 x 1) pixels it stands for. Made on
// the CPU: a software GL driver builds a program for its first glGenerateMipmap (some 40 ms
// before a level's first frame) and draws every level of every texture with it.
ImageRgba halved(const ImageRgba& image);

// Decodes `path` into RGBA when it is a regular file holding a picture at most `maxSide` wide and
// tall whose texture fits in `budgetLeft` bytes; nullopt with the reason otherwise.
std::optional<ImageRgba> loadImage(const std::filesystem::path& path, int maxSide, long budgetLeft, std::string& why);

}  // namespace zel
