// CSV cells as the saved communication log and the tag list write them, and
// the reader the tag list import uses. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// A cell as it goes into a CSV record: in double quotes, its quotes doubled,
// when it holds a comma, a double quote, CR or LF (any of which would end the
// cell or the record for a reader); as it is otherwise.
std::string csv_field(std::string_view text);

// The records of a CSV text: cells split at commas outside quotes, a doubled
// quote inside quotes is one; records end at CR LF, LF or CR outside quotes.
std::vector<std::vector<std::string>> parse_csv(std::string_view text);

}  // namespace kestrel
