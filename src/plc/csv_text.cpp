/*
 * Writes one CSV cell, quoting it only when it must be, and splits a CSV text into records of
 * cells in a single pass that tracks whether the reader is inside quotes.
 */
#include "plc/csv_text.h"

namespace kestrel {

std::string csv_field(std::string_view text) {
    // A cell such as a"b,c is written as "a""b,c", with its inner quote doubled and the whole cell
    // quoted.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::vector<std::vector<std::string>> parse_csv(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string cell;
    // `any` marks a record that has begun; without it, a text ending in a line break would gain an
    // empty last record, so "a,b\n" gives only ["a","b"].
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        any = true;
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            // A quote in mid-cell only switches quoting, so x"y,z"w reads as the one cell xy,zw.
            quoted = true;
        } else if (c == ',') {
            record.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            record.push_back(std::move(cell));
            cell.clear();
            records.push_back(std::move(record));
            record.clear();
            any = false;
        } else {
            cell += c;
        }
    }
    if (any) {
        record.push_back(std::move(cell));
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace kestrel
