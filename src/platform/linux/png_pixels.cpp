/*
 * Decodes a PNG held in memory with libpng's simplified API, then packs each pixel's four bytes
 * into one number.
 */
#include "platform/linux/png_pixels.hpp"

#include <png.h>

namespace platform {

std::optional<Pixels> decodePNG(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  // Set before PNG_IMAGE_SIZE, which computes the buffer size from it.
  image.format = PNG_FORMAT_BGRA;
  std::vector<unsigned char> bgra(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  Pixels out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  out.argb.reserve(bgra.size() / 4);
  // Bytes 10 20 30 FF (hex) become 0xFF302010. The casts come first because a high alpha shifted
  // by 24 would overflow an int.
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4)
    out.argb.push_back(static_cast<unsigned long>(bgra[i + 3]) << 24 |
                       static_cast<unsigned long>(bgra[i + 2]) << 16 |
                       static_cast<unsigned long>(bgra[i + 1]) << 8 | bgra[i]);
  return out;
}

}  // namespace platform
