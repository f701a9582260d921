#include "platform/jpeg.hpp"

#include <turbojpeg.h>

namespace platform {

struct JpegEncoder::State {
  tjhandle tj = nullptr;
  unsigned char* buf = nullptr;  // tjAlloc'd; prefix room, then the JPEG
  std::size_t cap = 0;

  ~State() {
    if (buf) tjFree(buf);
    if (tj) tjDestroy(tj);
  }
};

JpegEncoder::JpegEncoder() : st_(std::make_unique<State>()) {}
JpegEncoder::~JpegEncoder() = default;

Result<> JpegEncoder::encode(const Frame& frame, Rect region, int quality, std::size_t prefix,
                             std::span<std::uint8_t>& out) {
  if (region.empty() || region.left < 0 || region.top < 0 || region.right > frame.width ||
      region.bottom > frame.height)
    return Failure{"região fora da imagem"};
  if (!st_->tj && !(st_->tj = tjInitCompress()))
    return Failure{"jpeg: " + std::string(tjGetErrorStr2(nullptr))};

  const int w = region.width(), h = region.height();
  // With TJFLAG_NOREALLOC the library writes into our buffer and trusts it to hold tjBufSize bytes,
  // the worst case for this size; growing only for a larger region keeps encoding allocation-free.
  const unsigned long worst = tjBufSize(w, h, TJSAMP_420);
  if (worst == static_cast<unsigned long>(-1)) return Failure{"jpeg: tamanho inválido"};
  if (prefix + worst > st_->cap) {
    if (st_->buf) tjFree(st_->buf);
    st_->cap = 0;
    st_->buf = tjAlloc(static_cast<int>(prefix + worst));
    if (!st_->buf) return Failure{"sem memória"};
    st_->cap = prefix + worst;
  }

  unsigned char* dst = st_->buf + prefix;
  unsigned long size = worst;
  const unsigned char* src = frame.row(region.top) + static_cast<std::size_t>(region.left) * 4;
  if (tjCompress2(st_->tj, src, w, static_cast<int>(frame.stride), h, TJPF_BGRX, &dst, &size,
                  TJSAMP_420, quality, TJFLAG_FASTDCT | TJFLAG_NOREALLOC) != 0)
    return Failure{"jpeg: " + std::string(tjGetErrorStr2(st_->tj))};
  out = std::span<std::uint8_t>(st_->buf, prefix + size);
  return {};
}

}  // namespace platform
