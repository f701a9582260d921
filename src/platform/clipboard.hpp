#pragma once
// The system clipboard: the target of text pasted by the technician, and where the text copied on
// this computer is read for the technician.
#include "base/result.hpp"

#include <optional>
#include <string>

namespace platform {

// Puts `text` (UTF-8) on the clipboard as Unicode text and succeeds once any program pasting
// will get it. Errors: a text holding a NUL character is refused at once; "área de
// transferência ocupada" when the clipboard cannot be taken within about 200 ms; "não foi
// possível colar" when there is no clipboard at all (no display). Safe to call from any thread.
Result<> setClipboardText(const std::string& text);

// The text on the clipboard (UTF-8), when there is any; the owner has about a second to answer.
std::optional<std::string> clipboardText();

}  // namespace platform
