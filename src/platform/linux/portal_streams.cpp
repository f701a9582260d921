#include "platform/linux/portal_streams.hpp"

namespace platform::wayland {

std::vector<PortalStream> streamsFromStart(GVariant* results) {
  std::vector<PortalStream> out;
  if (!results || !g_variant_is_of_type(results, G_VARIANT_TYPE_VARDICT)) return out;
  GVariantIter* streams = nullptr;
  if (!g_variant_lookup(results, "streams", "a(ua{sv})", &streams)) return out;
  std::uint32_t node = 0;
  GVariant* props = nullptr;
  while (g_variant_iter_loop(streams, "(u@a{sv})", &node, &props)) {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    (void)g_variant_lookup(props, "position", "(ii)", &x, &y);
    (void)g_variant_lookup(props, "size", "(ii)", &w, &h);
    out.push_back({node, Monitor{"", Rect{x, y, x + w, y + h}}});
  }
  g_variant_iter_free(streams);
  return out;
}

}  // namespace platform::wayland
