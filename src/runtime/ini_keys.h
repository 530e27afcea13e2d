// The keys (in lower case) and values of one section of Kestrel.ini, in file order: what the
// settings store reads and writes for a part of the program that keeps its
// own section (the trend's traces).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kestrel {

using IniKeys = std::vector<std::pair<std::string, std::string>>;

}  // namespace kestrel
