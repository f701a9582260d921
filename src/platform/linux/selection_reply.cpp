/*
 * Answers a request for the selection in two steps: the converted text goes into a property on the
 * requestor's window, then a SelectionNotify event names that property. The reply starts with
 * None, which means refusal, and only the branches that write a property replace it. Null text, an
 * unknown target and an oversized text therefore still get an answer, and the requestor need not
 * wait for a timeout.
 */
#include "platform/linux/selection_reply.hpp"

#include <X11/Xatom.h>

namespace platform::x11 {

SelectionAtoms SelectionAtoms::intern(Display* d) {
  // Same order as the fields of SelectionAtoms, which are filled by position below.
  const char* names[] = {"CLIPBOARD",
                         "TARGETS",
                         "TIMESTAMP",
                         "MULTIPLE",
                         "TEXT",
                         "UTF8_STRING",
                         "text/plain;charset=utf-8",
                         "text/plain"};
  Atom a[8];
  XInternAtoms(d, const_cast<char**>(names), 8, False, a);
  return SelectionAtoms{a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]};
}

std::string utf8ToLatin1(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the string is taken byte by byte, so the loop below stays
    // inside it.
    if (i + len > utf8.size()) len = 1;
    // For C3 A9 (é), len is 2: 0xC3 & 0x1F gives 3, and 3 << 6 | 0x29 gives 0xE9, its Latin-1
    // byte.
    unsigned cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    // The test on len keeps a stray byte such as 0xE9, read alone, from passing as Latin-1; it
    // becomes '?'.
    out.push_back(cp < 0x80 || (len == 2 && cp <= 0xFF) ? static_cast<char>(cp) : '?');
    i += len;
  }
  return out;
}

void replyToSelectionRequest(Display* d, const SelectionAtoms& a, const XSelectionRequestEvent& rq,
                             const std::string* text, Time acquired) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = d;
  reply.requestor = rq.requestor;
  reply.selection = rq.selection;
  reply.target = rq.target;
  reply.time = rq.time;
  reply.property = None;

  // Obsolete requestors name no property; the target's name is used instead.
  const Atom prop = rq.property != None ? rq.property : rq.target;
  // Larger answers would need the incremental protocol; with BIG-REQUESTS, which every current
  // server has, the limit is far above the 1 MiB a paste may carry.
  long maxReq = XExtendedMaxRequestSize(d);
  if (!maxReq) maxReq = XMaxRequestSize(d);
  // Request sizes count four-byte units, and 256 bytes are set aside for the request itself: 65535
  // units leave 261884 bytes of text.
  const std::size_t maxBytes = static_cast<std::size_t>(maxReq) * 4 - 256;

  auto put = [&](Atom type, const std::string& bytes) {
    if (bytes.size() > maxBytes) return;
    XChangeProperty(d, rq.requestor, prop, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    reply.property = prop;
  };

  if (text) {
    if (rq.target == a.targets) {
      const Atom list[] = {a.targets,       a.timestamp, a.utf8String, a.text,
                           a.textPlainUtf8, a.textPlain, XA_STRING};
      // Xlib reads format 32 data as an array of long, even where long has 64 bits; Atom has that
      // size, and the timestamp below is a long for the same reason.
      XChangeProperty(d, rq.requestor, prop, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list), sizeof list / sizeof list[0]);
      reply.property = prop;
    } else if (rq.target == a.timestamp) {
      const long t = static_cast<long>(acquired);
      XChangeProperty(d, rq.requestor, prop, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&t), 1);
      reply.property = prop;
    } else if (rq.target == a.utf8String || rq.target == a.text) {
      // TEXT leaves the encoding to the owner, so the property's type names the one used.
      put(a.utf8String, *text);
    } else if (rq.target == a.textPlainUtf8 || rq.target == a.textPlain) {
      put(rq.target, *text);
    } else if (rq.target == XA_STRING) {
      put(XA_STRING, utf8ToLatin1(*text));
    }
  }
  XSendEvent(d, rq.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(d);
}

}  // namespace platform::x11
