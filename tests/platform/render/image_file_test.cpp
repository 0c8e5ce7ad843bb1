// Pictures for textures, by kind of file: the size is read from the header before decoding, so a
// picture past the cap or the budget is refused without its pixels ever being held.
#include "platform/render/image_file.h"
#include "platform/store/temp_dir.h"
#include "support/zero_png.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
}  // namespace zel
