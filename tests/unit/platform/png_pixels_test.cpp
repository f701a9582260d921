// Window icons: a PNG's pixels as the 0xAARRGGBB cardinals of _NET_WM_ICON. A channel order mixed
// up (PNG is RGBA, the property ARGB) shows the icon in the wrong colours.
#include "platform/linux/png_pixels.hpp"

#include <gtest/gtest.h>
#include <png.h>

namespace {

// Encodes width × height RGBA bytes as a PNG file with libpng's own writer.
std::string png(int width, int height, const std::vector<unsigned char>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

}  // namespace

TEST(DecodePNG, GivesRowsOfArgbWithStraightAlpha) {
  // Red opaque, blue half transparent / green opaque, white fully transparent.
  const auto pixels = platform::decodePNG(
      png(2, 2, {255, 0, 0, 255, 0, 0, 255, 128, 0, 255, 0, 255, 255, 255, 255, 0}));
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width, 2);
  EXPECT_EQ(pixels->height, 2);
  EXPECT_EQ(pixels->argb,
            (std::vector<unsigned long>{0xffff0000, 0x800000ff, 0xff00ff00, 0x00ffffff}));
}

TEST(DecodePNG, RefusesWhatIsNoPNG) {
  EXPECT_FALSE(platform::decodePNG(""));
  EXPECT_FALSE(platform::decodePNG("\x89PNG\r\n\x1a\n but cut short"));
  const std::string whole = png(1, 1, {1, 2, 3, 4});
  EXPECT_FALSE(platform::decodePNG(whole.substr(0, whole.size() / 2)));
}
