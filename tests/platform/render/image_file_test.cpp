// Pictures for textures, by kind of file: the size is read from the header before decoding, so a
// picture past the cap or the budget is refused without its pixels ever being held.
#include "platform/render/image_file.h"
#include "platform/store/temp_dir.h"
#include "support/zero_png.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace zel {
namespace {

namespace fs = std::filesystem;

TEST(ImageFile, EachKindOfFileIsDecodedOrRefusedBeforeItsPixels) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        long budget;
        std::string why;  // empty: decoded
        int width = 0, height = 0;
    } cases[] = {
        {"a picture", [](const fs::path& p) { test::writeZeroPng(p.string(), 64, 32); }, kTextureBudgetBytes, "", 64, 32},
        {"the largest picture", [](const fs::path& p) { test::writeZeroPng(p.string(), 4096, 16); }, kTextureBudgetBytes, "",
         4096, 16},
        {"one pixel past the cap", [](const fs::path& p) { test::writeZeroPng(p.string(), 4097, 16); }, kTextureBudgetBytes,
         "is 4097 x 16, larger than the 4096 x 4096 a picture may be"},
        {"12,000 x 12,000 (2 GB once decoded and uploaded)",
         [](const fs::path& p) { test::writeZeroPng(p.string(), 12000, 12000); }, kTextureBudgetBytes,
         "is 12000 x 12000, larger than the 4096 x 4096"},
        {"past what the budget has left", [](const fs::path& p) { test::writeZeroPng(p.string(), 2048, 2048); },
         20L << 20, "(2048 x 2048) would take the textures past their budget of 256 MiB"},
        {"text named .png", [](const fs::path& p) { std::ofstream(p) << "not a picture"; }, kTextureBudgetBytes,
         "is not a picture the game reads"},
        {"a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, kTextureBudgetBytes, "is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path file = dir / "picture.png";
        c.make(file);
        struct stat st {};
        if (c.why == "is not a regular file" && (::stat(file.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)))
            continue;  // no FIFOs here (a browser's file system)
        std::string why;
        const auto image = loadImage(file, kMaxTextureSide, c.budget, why);
        if (c.why.empty()) {
            ASSERT_TRUE(image) << why;
            EXPECT_EQ(image->width, c.width);
            EXPECT_EQ(image->height, c.height);
            EXPECT_EQ(image->rgba.size(), static_cast<size_t>(c.width) * c.height * 4);
        } else {
            EXPECT_FALSE(image);
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

}  // namespace
// The mipmap chain made on the CPU: each picture half the last (never below one pixel along a
// side), each pixel the rounded mean of the ones it stands for, to the last 1 x 1.
TEST(ImageFile, HalvedPicturesAverageTheirPixelsDownToOne) {
    ImageRgba img;
    img.width = 4;
    img.height = 2;
    // Columns: black, white, then two reds; the second row darker by 2 in every channel.
    const uint8_t row0[4][4] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {200, 0, 0, 255}, {201, 0, 0, 255}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) img.rgba.push_back(static_cast<uint8_t>(std::max(0, row0[x][c] - (c < 3 ? 2 * y : 0))));
    const ImageRgba a = halved(img);
    ASSERT_EQ(a.width, 2);
    ASSERT_EQ(a.height, 1);
    // (0+255+0+253)/4 = 127 (rounded); (200+201+198+199)/4 = 199.5 -> 200; alpha stays 255.
    EXPECT_EQ(std::vector<uint8_t>(a.rgba.begin(), a.rgba.begin() + 4), (std::vector<uint8_t>{127, 127, 127, 255}));
    EXPECT_EQ(std::vector<uint8_t>(a.rgba.begin() + 4, a.rgba.end()), (std::vector<uint8_t>{200, 0, 0, 255}));
    const ImageRgba b = halved(a);  // a row of two: the pair's mean
    ASSERT_EQ(b.width, 1);
    ASSERT_EQ(b.height, 1);
    EXPECT_EQ(b.rgba, (std::vector<uint8_t>{164, 64, 64, 255}));
    const ImageRgba c = halved(b);  // one pixel stays one pixel
    EXPECT_EQ(c.width, 1);
    EXPECT_EQ(c.height, 1);
    EXPECT_EQ(c.rgba, b.rgba);
    // An odd side: 5 x 3 halves to 2 x 1, then 1 x 1.
    ImageRgba odd;
    odd.width = 5;
    odd.height = 3;
    odd.rgba.assign(5 * 3 * 4, 100);
    const ImageRgba o = halved(odd);
    EXPECT_EQ(o.width, 2);
    EXPECT_EQ(o.height, 1);
    EXPECT_EQ(o.rgba, std::vector<uint8_t>(2 * 4, 100));
}

}  // namespace zel
