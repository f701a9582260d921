#pragma once
// Answering other programs' requests for the text of a selection we own.
#include <X11/Xlib.h>

#include <string>

namespace platform::x11 {

struct SelectionAtoms {
  Atom clipboard, targets, timestamp, multiple, text, utf8String, textPlainUtf8, textPlain;
  static SelectionAtoms intern(Display* d);
};

// Converts `text` (UTF-8; null: we have nothing to give) to the requested target and tells the
// requestor. Targets: TARGETS, TIMESTAMP, UTF8_STRING, TEXT, text/plain;charset=utf-8, text/plain
// (all UTF-8) and STRING (Latin-1, other characters as '?'); anything else is refused.
void replyToSelectionRequest(Display* d, const SelectionAtoms& a, const XSelectionRequestEvent& rq,
                             const std::string* text, Time acquired);

// The Latin-1 form of UTF-8 text, for the STRING target.
std::string utf8ToLatin1(const std::string& utf8);

}  // namespace platform::x11
