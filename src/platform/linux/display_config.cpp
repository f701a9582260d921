#include "platform/linux/display_config.hpp"

#include <cmath>
#include <map>
#include <utility>

namespace platform::wayland {

namespace {

constexpr const char* stateType = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})";
constexpr std::uint32_t physicalLayout = 2;  // "layout-mode": 1 logical, 2 physical

}  // namespace

std::vector<Monitor> monitorsFromState(GVariant* state) {
  std::vector<Monitor> out;
  if (!state || !g_variant_is_of_type(state, G_VARIANT_TYPE(stateType))) return out;

  GVariant* physical = g_variant_get_child_value(state, 1);
  GVariant* logical = g_variant_get_child_value(state, 2);
  GVariant* props = g_variant_get_child_value(state, 3);

  std::uint32_t layoutMode = 1;
  g_variant_lookup(props, "layout-mode", "u", &layoutMode);

  // Each connector's current mode size.
  std::map<std::string, std::pair<std::int32_t, std::int32_t>> sizes;
  for (gsize i = 0, n = g_variant_n_children(physical); i < n; ++i) {
    GVariant* m = g_variant_get_child_value(physical, i);
    GVariant* spec = g_variant_get_child_value(m, 0);
    const char* connector = nullptr;
    g_variant_get_child(spec, 0, "&s", &connector);
    GVariant* modes = g_variant_get_child_value(m, 1);
    for (gsize j = 0, k = g_variant_n_children(modes); j < k; ++j) {
      GVariant* mode = g_variant_get_child_value(modes, j);
      gint32 w = 0, h = 0;
      g_variant_get_child(mode, 1, "i", &w);
      g_variant_get_child(mode, 2, "i", &h);
      GVariant* mprops = g_variant_get_child_value(mode, 6);
      gboolean current = FALSE;
      g_variant_lookup(mprops, "is-current", "b", &current);
      if (current && connector) sizes[connector] = {w, h};
      g_variant_unref(mprops);
      g_variant_unref(mode);
    }
    g_variant_unref(modes);
    g_variant_unref(spec);
    g_variant_unref(m);
  }

  for (gsize i = 0, n = g_variant_n_children(logical); i < n; ++i) {
    GVariant* lm = g_variant_get_child_value(logical, i);
    gint32 x = 0, y = 0;
    gdouble scale = 1;
    guint32 transform = 0;
    gboolean primary = FALSE;
    g_variant_get_child(lm, 0, "i", &x);
    g_variant_get_child(lm, 1, "i", &y);
    g_variant_get_child(lm, 2, "d", &scale);
    g_variant_get_child(lm, 3, "u", &transform);
    g_variant_get_child(lm, 4, "b", &primary);
    GVariant* specs = g_variant_get_child_value(lm, 5);
    for (gsize j = 0, k = g_variant_n_children(specs); j < k; ++j) {
      GVariant* spec = g_variant_get_child_value(specs, j);
      const char* connector = nullptr;
      g_variant_get_child(spec, 0, "&s", &connector);
      const auto found = connector ? sizes.find(connector) : sizes.end();
      if (found != sizes.end()) {
        double w = found->second.first, h = found->second.second;
        if (transform % 2 == 1) std::swap(w, h);  // 90° and 270°, flipped or not
        if (layoutMode != physicalLayout && scale > 0) {
          w /= scale;
          h /= scale;
        }
        Monitor m{connector, Rect{x, y, x + static_cast<std::int32_t>(std::lround(w)),
                                  y + static_cast<std::int32_t>(std::lround(h))}};
        if (primary)
          out.insert(out.begin(), std::move(m));
        else
          out.push_back(std::move(m));
      }
      g_variant_unref(spec);
    }
    g_variant_unref(specs);
    g_variant_unref(lm);
  }
  g_variant_unref(props);
  g_variant_unref(logical);
  g_variant_unref(physical);
  return out;
}

}  // namespace platform::wayland
