#pragma once
#include <functional>
#include <string>

// Starts fn on a detached thread named `name`; an exception that escapes it is logged, not fatal.
void startTask(const std::string& name, std::function<void()> fn);

// Sleeps on the calling task.
void sleepMs(long ms);
