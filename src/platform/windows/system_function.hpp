#pragma once
// A function of one of Windows' own DLLs, the DLL taken from System32 only (never from the
// program's folder, where a planted file of that name would load); null when the DLL or the
// function is missing, as on older systems.
#include <windows.h>

namespace platform::win {

template <class F>
F systemFunction(const wchar_t* dll, const char* name) {
  HMODULE m = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

}  // namespace platform::win
