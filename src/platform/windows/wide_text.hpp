#pragma once
// The program's text is UTF-8; Windows' own is UTF-16. Every call into Windows goes through the
// wide (W) functions with text converted here, never through the ANSI ones, whose code page is
// the user's and not UTF-8.
#include <string>
#include <string_view>

namespace platform::win {

// Invalid UTF-8 becomes U+FFFD rather than failing: a path or title is still shown or tried.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// Windows' text for a system error code, without the trailing line break.
std::string errorText(unsigned long code);

// An environment variable's value in UTF-8; empty when unset.
std::string envVar(const char* name);

}  // namespace platform::win
