#pragma once
#include <string>

// Whether this start must end because an instance already answers on the address in
// runtime.json. A normal start asks that instance to open its window; an elevated relaunch waits
// up to 8 s for the old instance to stop answering.
bool findRunningInstance(const std::string& dir, const std::string& elevatedFor);

// runtime.json's exact form: {"Port":P,"Token":"T"}.
std::string runtimeJSON(int port, const std::string& token);
