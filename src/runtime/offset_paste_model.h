// The offset paste dialog without Qt: the offsets typed for word and bit
// devices, the preview of every device of the clip before and after, and
// whether the offsets may be taken (every device stays inside its range).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/item_clipboard.h"

namespace kestrel {

// The largest offset a field takes: any device number fits in six digits.
inline constexpr int32_t kMaxDeviceOffset = 0xFFFFFF;

struct OffsetPreviewRow {
    std::string item;       // "TAG 3 PBL-緑"
    std::string direction;  // "入力" or "出力"
    std::string before;     // "D100"
    std::string after;      // "D110", or "範囲外"
    bool refused = false;
};

class OffsetPasteModel {
  public:
    explicit OffsetPasteModel(ItemClip clip);

    // The two fields as typed: signed decimal numbers (blank is 0). False, and
    // no offset to take, while one is no number within ±kMaxDeviceOffset.
    bool set_texts(std::string_view word, std::string_view bit);

    const std::vector<OffsetPreviewRow>& rows() const { return rows_; }
    // What the line under the table says: how many devices move, or which
    // ones would leave their range, or that a field is no number.
    const std::string& status() const { return status_; }
    // The offsets, when they are numbers and every device stays in its range.
    std::optional<DeviceOffset> offset() const;
    std::size_t refused() const { return refused_; }

  private:
    void preview();

    ItemClip clip_;
    DeviceOffset offset_;
    bool valid_ = true;
    std::vector<OffsetPreviewRow> rows_;
    std::size_t refused_ = 0;
    std::string status_;
};

// A signed decimal offset; blank is 0; empty for anything else or beyond ±kMaxDeviceOffset.
std::optional<int32_t> parse_offset(std::string_view text);

}  // namespace kestrel
