#include "platform/linux/screen_streams.hpp"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/utils/result.h>

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

namespace platform::wayland {

struct ScreenStreams::Stream {
  ScreenStreams* owner = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  spa_video_info_raw format{};
  bool haveFormat = false;  // PipeWire thread only

  // The newest whole frame, rows packed; guarded by the owner's mu_.
  std::vector<std::uint8_t> pixels;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint64_t number = 0;
  // Where the pointer is on this monitor, from the cursor metadata; none while it is elsewhere.
  std::optional<Point> pointer;
};

namespace {

void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
  auto& s = *static_cast<ScreenStreams::Stream*>(data);
  if (!param || id != SPA_PARAM_Format) return;
  std::uint32_t mediaType = 0, mediaSubtype = 0;
  if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
      mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
    return;
  if (spa_format_video_raw_parse(param, &s.format) < 0) return;
  s.haveFormat = true;

  // Buffers in memory this process can map (mutter without a GPU offers MemFd only), and the
  // header, crop and cursor metadata mutter fills in (the cursor's with room for its picture,
  // which mutter writes when the sprite changes, though only the position is read).
  std::uint8_t buffer[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const int stride = static_cast<int>(SPA_ROUND_UP_N(s.format.size.width * 4, 4));
  const spa_pod* params[4];
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
      SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
      SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * static_cast<int>(s.format.size.height)),
      SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
  params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
      SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
  params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
      SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
  const auto cursorMeta = [](int side) {
    return static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
  };
  params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
      SPA_PARAM_META_size,
      SPA_POD_CHOICE_RANGE_Int(cursorMeta(64), cursorMeta(1), cursorMeta(384))));
  pw_stream_update_params(s.stream, params, 4);
}

}  // namespace

// Called by the PipeWire thread for each frame, with the newest buffer only.
void ScreenStreams::received(Stream& s, const std::uint8_t* pixels, std::int32_t w, std::int32_t h,
                             std::size_t stride) {
  {
    std::lock_guard lock(mu_);
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    s.pixels.resize(row * static_cast<std::size_t>(h));
    if (stride == row) {
      std::memcpy(s.pixels.data(), pixels, row * static_cast<std::size_t>(h));
    } else {
      for (std::int32_t y = 0; y < h; ++y)
        std::memcpy(s.pixels.data() + row * static_cast<std::size_t>(y),
                    pixels + stride * static_cast<std::size_t>(y), row);
    }
    s.width = w;
    s.height = h;
    ++s.number;
  }
  cv_.notify_all();
}

namespace {

// The pointer's place in the buffer's cursor metadata: mutter writes it into every buffer (those
// that carry only a cursor update too), with the id 0 while the pointer is off this monitor.
// False when the buffer has no cursor metadata at all.
bool cursorIn(const spa_buffer* buf, std::optional<ScreenStreams::Point>& at) {
  const auto* c = static_cast<const spa_meta_cursor*>(
      spa_buffer_find_meta_data(buf, SPA_META_Cursor, sizeof(spa_meta_cursor)));
  if (!c) return false;
  at.reset();
  if (spa_meta_cursor_is_valid(c)) at = ScreenStreams::Point{c->position.x, c->position.y};
  return true;
}

void onProcess(void* data) {
  auto& s = *static_cast<ScreenStreams::Stream*>(data);
  // Only the newest buffer matters: older ones go straight back.
  pw_buffer* newest = nullptr;
  while (pw_buffer* b = pw_stream_dequeue_buffer(s.stream)) {
    if (newest) pw_stream_queue_buffer(s.stream, newest);
    newest = b;
  }
  if (!newest) return;
  if (std::optional<ScreenStreams::Point> pointer; cursorIn(newest->buffer, pointer))
    s.owner->pointed(s, pointer);
  spa_buffer* buf = newest->buffer;
  const spa_data& d = buf->datas[0];
  // Mutter marks the buffers that carry only a cursor update with an empty or corrupted chunk.
  const bool whole = s.haveFormat && d.data && d.chunk && d.chunk->size > 0 &&
                     !(d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED);
  if (whole) {
    const auto w = static_cast<std::int32_t>(s.format.size.width);
    const auto h = static_cast<std::int32_t>(s.format.size.height);
    const std::size_t stride =
        d.chunk->stride > 0 ? static_cast<std::size_t>(d.chunk->stride) : static_cast<std::size_t>(w) * 4;
    const std::size_t need = stride * static_cast<std::size_t>(h > 0 ? h - 1 : 0) +
                             static_cast<std::size_t>(w) * 4;
    if (w > 0 && h > 0 && d.chunk->offset + need <= d.maxsize)
      s.owner->received(s, static_cast<const std::uint8_t*>(d.data) + d.chunk->offset, w, h, stride);
  }
  pw_stream_queue_buffer(s.stream, newest);
}

const pw_stream_events streamEvents = [] {
  pw_stream_events e{};
  e.version = PW_VERSION_STREAM_EVENTS;
  e.param_changed = onParamChanged;
  e.process = onProcess;
  return e;
}();

}  // namespace

Result<std::unique_ptr<ScreenStreams>> ScreenStreams::connect(const std::vector<std::uint32_t>& nodes,
                                                              int fd) {
  static std::once_flag init;
  std::call_once(init, [] { pw_init(nullptr, nullptr); });

  std::unique_ptr<ScreenStreams> self(new ScreenStreams);
  self->loop_ = pw_thread_loop_new("pipewire", nullptr);
  if (!self->loop_) {
    if (fd >= 0) ::close(fd);
    return Failure{"PipeWire: sem laço"};
  }
  self->context_ = pw_context_new(pw_thread_loop_get_loop(self->loop_), nullptr, 0);
  if (!self->context_ || pw_thread_loop_start(self->loop_) < 0) {
    if (fd >= 0) ::close(fd);
    return Failure{self->context_ ? "PipeWire: o laço não começou" : "PipeWire: sem contexto"};
  }

  pw_thread_loop_lock(self->loop_);
  self->core_ = fd >= 0 ? pw_context_connect_fd(self->context_, fd, nullptr, 0)
                        : pw_context_connect(self->context_, nullptr, 0);
  if (!self->core_) {
    pw_thread_loop_unlock(self->loop_);
    return Failure{"PipeWire: sem conexão"};
  }
  for (std::uint32_t node : nodes) {
    auto s = std::make_unique<Stream>();
    s->owner = self.get();
    s->stream = pw_stream_new(self->core_, "Acesso Remoto",
                              pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!s->stream) {
      pw_thread_loop_unlock(self->loop_);
      return Failure{"PipeWire: sem fluxo"};
    }
    pw_stream_add_listener(s->stream, &s->listener, &streamEvents, s.get());

    // BGRx (what mutter offers) or BGRA, at whatever size the monitor has. No frame rate is asked
    // for: mutter sends a frame when the screen changes, none while it is still.
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle sizeDefault = SPA_RECTANGLE(1280, 720), sizeMin = SPA_RECTANGLE(1, 1),
                  sizeMax = SPA_RECTANGLE(16384, 16384);
    spa_fraction rate0 = SPA_FRACTION(0, 1), rateMax = SPA_FRACTION(1000, 1);
    spa_fraction maxDefault = SPA_FRACTION(60, 1), maxMin = SPA_FRACTION(1, 1),
                 maxMax = SPA_FRACTION(1000, 1);
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate0, &rate0, &rateMax),
        SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&maxDefault, &maxMin, &maxMax)));
    const int r = pw_stream_connect(
        s->stream, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    self->streams_.push_back(std::move(s));
    if (r < 0) {
      pw_thread_loop_unlock(self->loop_);
      return Failure{std::string("PipeWire: ") + spa_strerror(r)};
    }
  }
  pw_thread_loop_unlock(self->loop_);
  return self;
}

ScreenStreams::~ScreenStreams() {
  if (loop_) {
    pw_thread_loop_lock(loop_);
    for (auto& s : streams_)
      if (s->stream) pw_stream_destroy(s->stream);
    if (core_) pw_core_disconnect(core_);
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
  }
  if (context_) pw_context_destroy(context_);
  if (loop_) pw_thread_loop_destroy(loop_);
}

void ScreenStreams::pointed(Stream& s, std::optional<Point> at) {
  std::lock_guard lock(mu_);
  s.pointer = at;
}

std::optional<ScreenStreams::Point> ScreenStreams::pointer(std::size_t i) {
  std::lock_guard lock(mu_);
  return i < streams_.size() ? streams_[i]->pointer : std::nullopt;
}

std::uint64_t ScreenStreams::frameNumber(std::size_t i) {
  std::lock_guard lock(mu_);
  return i < streams_.size() ? streams_[i]->number : 0;
}

bool ScreenStreams::copyNewest(std::size_t i, std::vector<std::uint8_t>& into, Copied& out) {
  std::lock_guard lock(mu_);
  if (i >= streams_.size() || streams_[i]->number == 0) return false;
  const Stream& s = *streams_[i];
  into.assign(s.pixels.begin(), s.pixels.end());
  out = {s.width, s.height, static_cast<std::size_t>(s.width) * 4, s.number};
  return true;
}

bool ScreenStreams::waitNewer(std::size_t i, std::uint64_t seen,
                              std::chrono::steady_clock::time_point deadline,
                              const std::function<bool()>& stop) {
  std::unique_lock lock(mu_);
  const auto newer = [&] { return i < streams_.size() && streams_[i]->number != seen; };
  const auto done = [&] { return newer() || stop(); };
  if (deadline == std::chrono::steady_clock::time_point::max())
    cv_.wait(lock, done);
  else
    cv_.wait_until(lock, deadline, done);
  return newer();
}

void ScreenStreams::notify() {
  { std::lock_guard lock(mu_); }
  cv_.notify_all();
}

}  // namespace platform::wayland
