// The differences between two screen documents in words, one line each, for
// a reviewer who does not read record layouts.
#pragma once

#include <string>
#include <vector>

#include "screen/screen_model.h"

namespace kestrel {

// In table order: the current page, then the tags, the pictures and the
// comments that differ, e.g.
//   "page 3 TAG 15 PBL-緑: input M200 → M210, x 40 → 48"
//   "page 7 picture 2 added: ＢＯＸ (40,40)-(200,120)"
//   "comment 11: 運転準備 → 運転"
// A difference no field shows in words (bytes of a free slot, bytes behind a
// text) is still a line. Empty exactly when the two hold the same bytes.
std::vector<std::string> describe_differences(const DocumentTables& a, const DocumentTables& b);

}  // namespace kestrel
