#pragma once
// The history file's form: one JSON object per line, oldest first, each ended by a line feed. A
// line cut off by a killed process, or anything else that is not an object, is left out on
// reading; the lines around it still count.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

// The events of `text`, oldest first.
std::vector<nlohmann::ordered_json> historyEvents(std::string_view text);

// The newest whole lines of `text` that fit in `keep` bytes: what a history grown past its bound
// is rewritten to. A line longer than `keep` is dropped with everything before it.
std::string_view newestLines(std::string_view text, std::size_t keep);

// One event as its line: the object compact, non-UTF-8 bytes replaced, the line feed at the end.
std::string historyLine(const nlohmann::ordered_json& event);
