/*
 * Parses the typed word and bit offsets and rebuilds a table of every device use in the clip,
 * before and after the move. The constructor and each set_texts call rerun preview, which also
 * fills the status line and counts the devices that would leave their range. offset() returns the
 * offsets only while both fields parse and no device is refused, so accepting follows what the
 * status shows.
 */
#include "runtime/offset_paste_model.h"

#include <charconv>
#include <cstdio>

#include "screen/cp932.h"
#include "screen/tag_types.h"

namespace kestrel {

std::optional<int32_t> parse_offset(std::string_view text) {
    text = trimmed(text);
    // A blank field is an offset of 0.
    if (text.empty()) return 0;
    // from_chars takes a minus sign but not a plus, so a leading '+' is removed first.
    if (text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters are refused: "12a" gives nothing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value > kMaxDeviceOffset || value < -kMaxDeviceOffset) return std::nullopt;
    return static_cast<int32_t>(value);
}

OffsetPasteModel::OffsetPasteModel(ItemClip clip) : clip_(std::move(clip)) {
    preview();
}

bool OffsetPasteModel::set_texts(std::string_view word, std::string_view bit) {
    const std::optional<int32_t> w = parse_offset(word);
    const std::optional<int32_t> b = parse_offset(bit);
    valid_ = w && b;
    // While invalid, the last good offset stays stored, but valid_ keeps it from being used.
    if (valid_) offset_ = {*w, *b};
    preview();
    return valid_;
}

std::optional<DeviceOffset> OffsetPasteModel::offset() const {
    if (!valid_ || refused_ > 0) return std::nullopt;
    return offset_;
}

void OffsetPasteModel::preview() {
    rows_.clear();
    refused_ = 0;
    if (!valid_) {
        status_ = "オフセットは整数で入力して下さい (-16777215 ～ 16777215)";
        return;
    }
    for (const DeviceMove& m : preview_offset(clip_, offset_)) {
        const ClipItem& item = clip_.items[m.item];
        OffsetPreviewRow row;
        row.item = "TAG " + std::to_string(item.slot) + " " +
                   std::string(tag_type_name(item.tag.tag_type));
        row.direction = m.use.input ? "入力" : "出力";
        row.before = device_display(m.use.field);
        row.refused = !m.moved;
        row.after = m.moved ? device_display(*m.moved) : "範囲外";
        if (row.refused) ++refused_;
        rows_.push_back(std::move(row));
    }
    if (refused_ > 0) {
        status_ = std::to_string(refused_) +
                  " 点のデバイスが範囲外になります。貼り付けできません:\n" +
                  refused_text(clip_, preview_offset(clip_, offset_));
        // Trailing newlines left by refused_text are trimmed.
        while (!status_.empty() && status_.back() == '\n')
            status_.pop_back();
    } else {
        status_ = "デバイス " + std::to_string(rows_.size()) + " 点";
    }
}

}  // namespace kestrel
