#pragma once
#include <string>
#include <vector>

namespace engine {

// The diagnostic log: plain lines to standard error, kept for the automation driver.
void Log(const std::string& line);
std::vector<std::string> TakeLogLines();
void SetLogToStderr(bool on);

}  // namespace engine
