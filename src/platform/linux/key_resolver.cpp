#include "platform/linux/key_resolver.hpp"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace platform::x11 {

// Keyboard map changes (a layout switch) reach every client as MappingNotify; Xlib's keysym
// lookups stay stale until the client reads them, and this connection reads no other events.
void KeyResolver::readEvents() {
  while (XPending(dpy_)) {
    XEvent ev;
    XNextEvent(dpy_, &ev);
    if (ev.type == MappingNotify) {
      XRefreshKeyboardMapping(&ev.xmapping);
      namesRead_ = false;
      spareSym_ = 0;
    }
  }
}

KeyCode KeyResolver::byPosition(const char* name) {
  if (!namesRead_) {
    namesRead_ = true;
    names_ = {};
    if (XkbDescPtr xkb = XkbGetMap(dpy_, 0, XkbUseCoreKbd)) {
      if (XkbGetNames(dpy_, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys) {
        for (int kc = xkb->min_key_code; kc <= xkb->max_key_code && kc < 256; ++kc)
          std::memcpy(names_[kc].data(), xkb->names->keys[kc].name, XkbKeyNameLength);
      }
      XkbFreeKeyboard(xkb, 0, True);
    }
  }
  for (int kc = 8; kc < 256; ++kc)
    if (std::strncmp(names_[kc].data(), name, XkbKeyNameLength) == 0)
      return static_cast<KeyCode>(kc);
  return 0;
}

KeyCode KeyResolver::spareFor(KeySym sym) {
  if (spare_ && spareSym_ == sym) return spare_;
  if (!spare_) {
    int minKc = 0, maxKc = 0, per = 0;
    XDisplayKeycodes(dpy_, &minKc, &maxKc);
    KeySym* map = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(minKc), maxKc - minKc + 1, &per);
    if (!map) return 0;
    for (int kc = maxKc; kc >= minKc && !spare_; --kc) {
      bool empty = true;
      for (int i = 0; i < per; ++i) empty = empty && map[(kc - minKc) * per + i] == NoSymbol;
      if (empty) spare_ = static_cast<KeyCode>(kc);
    }
    XFree(map);
    if (!spare_) return 0;
  }
  // The binding stays after use: the spare keycode had no meaning before, and undoing it while the
  // key may still be held would strand its release.
  XChangeKeyboardMapping(dpy_, spare_, 1, &sym, 1);
  XSync(dpy_, False);
  spareSym_ = sym;
  return spare_;
}

KeyCode KeyResolver::keycodeFor(const VkKey& key) {
  if (!dpy_ || !key.keysym) return 0;
  readEvents();
  if (key.position[0])
    if (KeyCode kc = byPosition(key.position)) return kc;
  if (KeyCode kc = XKeysymToKeycode(dpy_, key.keysym)) return kc;
  if (key.fallback)
    if (KeyCode kc = XKeysymToKeycode(dpy_, key.fallback)) return kc;
  return spareFor(key.keysym);
}

}  // namespace platform::x11
