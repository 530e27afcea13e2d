#include "plc/csv_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel {
namespace {

// Each cell goes out quoted exactly when a reader would otherwise end the cell
// or the record inside it, and comes back whole from a record of its own
// between two plain cells.
TEST(CsvText, EveryCellComesBackWhole) {
    struct Case {
        std::string cell;
        std::string written;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"コメント 1", "コメント 1"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line\rcarriage", "\"line\rcarriage\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"\r", "\"\r\""},
        {"tab\tonly", "tab\tonly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(csv_field(c.cell), c.written);
        const std::string text = "first," + csv_field(c.cell) + ",last\r\nnext\r\n";
        const std::vector<std::vector<std::string>> expected = {{"first", c.cell, "last"},
                                                                {"next"}};
        EXPECT_EQ(parse_csv(text), expected);
    }
}

TEST(CsvText, RecordsEndAtAnyLineBreakOutsideQuotes) {
    const std::vector<std::vector<std::string>> expected = {{"a", "b"}, {"c"}, {"d"}, {"e", ""}};
    EXPECT_EQ(parse_csv("a,b\r\nc\nd\re,"), expected);
    EXPECT_TRUE(parse_csv("").empty());
}

}  // namespace
}  // namespace kestrel
