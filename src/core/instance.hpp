#pragma once
#include <optional>
#include <string>
#include <string_view>

// Whether this start must end because an instance already answers on the address in
// runtime.json. A normal start asks that instance to open its window; an elevated relaunch waits
// up to 8 s for the old instance to stop answering.
bool findRunningInstance(const std::string& dir, const std::string& elevatedFor);

// runtime.json's exact form: {"Port":P,"Token":"T"}.
std::string runtimeJSON(int port, const std::string& token);

// What runtime.json says: where the running instance's local API answers.
struct RuntimeFile {
  int port = 0;
  std::string token;
};

// Decodes runtime.json: an object with an integer "Port" that is a TCP port (1–65535) and a text
// "Token". Anything else names no instance, as a missing file does.
std::optional<RuntimeFile> decodeRuntime(std::string_view text);
