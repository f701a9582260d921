#pragma once
// The system clipboard, as the target of text pasted by the technician.
#include <optional>
#include <string>

namespace platform {

// Puts `text` (UTF-8) on the clipboard as Unicode text and returns nothing once any program
// pasting will get it. Errors: a text holding a NUL character is refused at once; "área de
// transferência ocupada" when the clipboard cannot be taken within about 200 ms; "não foi
// possível colar" when there is no clipboard at all (no display). Safe to call from any thread.
std::optional<std::string> setClipboardText(const std::string& text);

}  // namespace platform
