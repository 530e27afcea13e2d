// The tag list: every tag and picture of the document in one table (page,
// slot, kind, position, size, input and output device, comment), its filter
// (a device, a range of devices, a letter, or comment text), its sorting, and
// its CSV export and import. The tag list window, kestrel-cli's "screen tags"
// and "screen xref" read the same rows. Pure logic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/design.h"
#include "runtime/tag_devices.h"
#include "screen/screen_model.h"

namespace kestrel {

struct TagListRow {
    ItemKind kind = ItemKind::kTag;
    int page = 0;
    int slot = 0;
    std::string kind_text;  // the type's name ("PBL-緑") or the picture's ("ライン")
    PixelBox box{};
    std::vector<DeviceUse> devices;  // the input's, then the output's
    std::string in_device;           // "M100", empty for none
    std::string out_device;
    std::string comment;  // a labelled tag's comment, a text picture's text (UTF-8)
};

// Every defined item, by page and slot, a slot's tag before its picture.
std::vector<TagListRow> tag_list_rows(const ScreenDocument& doc);

// The columns, in table order.
enum class TagListColumn : uint8_t {
    kPage,
    kSlot,
    kKind,
    kX,
    kY,
    kWidth,
    kHeight,
    kInDevice,
    kOutDevice,
    kComment,
};
inline constexpr int kTagListColumns = 10;
// The column headers ("ページ", "スロット", ...).
const char* tag_list_header(TagListColumn column);
// The text of a cell, as the table and the CSV show it.
std::string tag_list_cell(const TagListRow& row, TagListColumn column);
// The tip over a cell: the whole comment, its line breaks as "\n" (the row,
// two lines tall, cuts a long one); empty for the other columns.
std::string tag_list_tip(const TagListRow& row, TagListColumn column);
// Sorts by the column (numbers as numbers, devices by letter then number), the
// list's own order breaking ties.
void sort_tag_list(std::vector<TagListRow>& rows, TagListColumn column, bool ascending);

// What the filter box holds: "D100" every item whose devices cover D100,
// "D100-D199" every item whose devices touch the range, "M" every item on an
// M device, anything else text its comment contains; blank matches everything.
class TagFilter {
  public:
    explicit TagFilter(std::string_view text = {});
    bool matches(const TagListRow& row) const;
    // Whether the use is what the filter asks for (the cross reference's rows).
    bool matches(const DeviceUse& use) const;
    bool is_device() const { return kind_ == Kind::kRange || kind_ == Kind::kLetter; }

  private:
    enum class Kind { kAll, kRange, kLetter, kText };
    Kind kind_ = Kind::kAll;
    char letter_ = 0;
    int64_t first_ = 0, last_ = 0;
    std::string text_;
};

// The CSV file: a header and one row per item, CR LF line ends.
enum class CsvEncoding { kUtf8Bom, kCp932 };
std::string export_tag_csv(const std::vector<TagListRow>& rows, CsvEncoding encoding);

struct CsvImportResult {
    // "行 3: 不明な種類 "ボタン"", one per refused row (the first 20, then one
    // line counting the rest); nothing changed when any.
    std::vector<std::string> errors;
    int changed_items = 0;  // items whose records or comments changed
};
// Reads a CSV of the tag list's columns (UTF-8 with or without its byte-order
// mark, or CP932) and applies the devices, positions, sizes and comments to the
// existing items it names, all or nothing. Positions that change must stay
// inside the page area.
CsvImportResult import_tag_csv(ScreenDocument& doc, std::string_view csv, int32_t page_width,
                               int32_t page_height);

// The same on files: the export written by the safe save (an error text, empty
// on success); the import read whole (a file that cannot be read, or of more
// than 16 MB, is one error and changes nothing). An error says why after the
// path: "tags.csv を読めません: フォルダです", a missing file or folder, a
// device or FIFO, no permission, else the system's reason (a full disk).
std::string save_tag_csv(const std::string& path, const std::vector<TagListRow>& rows,
                         CsvEncoding encoding);
CsvImportResult load_tag_csv(ScreenDocument& doc, const std::string& path, int32_t page_width,
                             int32_t page_height);

// Where the export dialog starts: beside the screen file and named after it
// ("/plant/line1.dt3" gives "/plant/line1_tags.csv"); "tags.csv" in the current
// folder for a document not saved yet.
std::string tag_list_export_path(const ScreenDocument& doc);
// Where the import dialog starts: the screen file's folder, or the current
// folder (empty) for a document not saved yet.
std::string tag_list_import_folder(const ScreenDocument& doc);

}  // namespace kestrel
