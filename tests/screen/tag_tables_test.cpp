/*
 * Tests for the tag type table and the tag field table. Each known type code maps to its editor,
 * fixed in and out action codes, label rule and fixed size. The switch and lamp rules follow the
 * code ranges. Unknown codes and keys find nothing, and every key and name is unique. The field
 * table gives named access to each TagRecord member: numbers are read and written as int32, and
 * texts are cut to their width and padded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "screen/tag_fields.h"
#include "screen/tag_types.h"

namespace kestrel {
namespace {

TEST(TagTypes, EachCodeHasItsEditorActionsAndSize) {
    // An action of 0 means none is fixed, and a width of 0 means fixed_size must return nothing.
    struct Case {
        int32_t code;
        TagEditor editor;
        int32_t in_action;  // the fixed code, or 0
        int32_t out_action;
        int32_t width;  // 0: chosen in the editor
        int32_t height;
        bool label;
    };
    using enum TagEditor;
    const Case cases[] = {
        {1, kBitIo, 0, 0, 0, 0, true},           {2, kBitIo, 0, 0, 0, 0, true},
        {5, kBitIo, 0, 0, 0, 0, true},           {21, kNumericIo, 5, 0, 140, 170, false},
        {22, kNumericIo, 6, 0, 140, 238, false}, {23, kNumericIo, 7, 0, 140, 170, false},
        {24, kNumericIo, 8, 0, 140, 238, false}, {25, kNumericIo, 0, 3, 48, 16, false},
        {26, kNumericIo, 0, 4, 32, 16, false},   {27, kNumericIo, 0, 5, 88, 16, false},
        {28, kNumericIo, 0, 6, 64, 16, false},   {31, kCharIo, 9, 0, 295, 154, false},
        {51, kNumericSet, 10, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const TagTypeInfo* t = tag_type_info(c.code);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->editor, c.editor);
        EXPECT_EQ(editor_of(c.code), c.editor);
        EXPECT_EQ(t->in_action, c.in_action);
        EXPECT_EQ(t->out_action, c.out_action);
        EXPECT_EQ(has_label(c.code), c.label);
        // The second argument is a character count. With 3, the sizes listed above do not depend
        // on it.
        const auto size = fixed_size(*t, 3);
        EXPECT_EQ(size.has_value(), c.width != 0);
        if (size) {
            EXPECT_EQ(size->width, c.width);
            EXPECT_EQ(size->height, c.height);
        }
    }
    // A character output is as wide as its characters.
    const auto out12 = fixed_size(*tag_type_info(kTagCharOutput), 12);
    ASSERT_TRUE(out12);
    EXPECT_EQ(out12->width, 96);
    EXPECT_EQ(out12->height, 16);
}

TEST(TagTypes, SwitchAndLampRulesFollowTheKind) {
    for (const TagTypeInfo& t : tag_types()) {
        SCOPED_TRACE(t.code);
        const bool takes_switch =
            t.code == kTagButton || t.code == kTagPblGreen || t.code == kTagPblRed;
        // Only the button and the two PBL codes take a switch. Lamps run from kTagLampGreen to
        // kTagPblRed. An action rule is kFixed exactly when its action code is non-zero.
        const bool shows_lamp = t.code >= kTagLampGreen && t.code <= kTagPblRed;
        EXPECT_EQ(t.in_rule == ActionRule::kSwitch, takes_switch);
        EXPECT_EQ(t.out_rule == ActionRule::kLamp, shows_lamp);
        EXPECT_EQ(t.in_rule == ActionRule::kFixed, t.in_action != 0);
        EXPECT_EQ(t.out_rule == ActionRule::kFixed, t.out_action != 0);
    }
}

TEST(TagTypes, UnknownCodesAndNamesFindNothing) {
    // The codes lie in the gaps between known ones, and -1 and 0 lie below them.
    for (const int32_t code : {0, 6, 11, 20, 29, 33, 50, 52, -1}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(tag_type_info(code), nullptr);
        EXPECT_EQ(editor_of(code), TagEditor::kNone);
    }
    // Unknown codes keep the painter's label rule: below the keypads a label.
    EXPECT_TRUE(has_label(7));
    EXPECT_FALSE(has_label(29));
    EXPECT_EQ(tag_type_by_key("knob"), nullptr);
    EXPECT_EQ(picture_kind_by_key(""), nullptr) << "the free kind has no key";

    // Each key must find its own entry by pointer. Set sizes equal to the table size prove that no
    // key or name repeats.
    std::set<std::string_view> keys, names;
    for (const TagTypeInfo& t : tag_types()) {
        EXPECT_EQ(tag_type_by_key(t.key), &t);
        keys.insert(t.key);
        names.insert(t.name);
    }
    EXPECT_EQ(keys.size(), tag_types().size());
    EXPECT_EQ(names.size(), tag_types().size());
}

// Each field of the table reads and writes exactly its own member.
TEST(TagFields, EveryFieldAddressesItsMember) {
    struct Case {
        const char* name;
        std::function<int32_t(const TagRecord&)> member;
    };
    const Case numbers[] = {
        {"in_action", [](const TagRecord& t) { return t.in_action; }},
        {"out_action", [](const TagRecord& t) { return t.out_action; }},
        {"auto_flag", [](const TagRecord& t) { return t.auto_flag; }},
        {"off_flag", [](const TagRecord& t) { return t.off_flag; }},
        {"time_value", [](const TagRecord& t) { return t.time_value; }},
        {"page_flag", [](const TagRecord& t) { return t.page_flag; }},
        {"page_no", [](const TagRecord& t) { return t.page_no; }},
        {"tag_type", [](const TagRecord& t) { return t.tag_type; }},
        {"x", [](const TagRecord& t) { return t.x; }},
        {"y", [](const TagRecord& t) { return t.y; }},
        {"width", [](const TagRecord& t) { return t.width; }},
        {"height", [](const TagRecord& t) { return t.height; }},
        {"x2", [](const TagRecord& t) { return t.x2; }},
        {"y2", [](const TagRecord& t) { return t.y2; }},
        {"comment_no", [](const TagRecord& t) { return t.comment_no; }},
        {"char_count", [](const TagRecord& t) { return t.char_count; }},
    };
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.name);
        const TagField* f = tag_field(c.name);
        ASSERT_NE(f, nullptr);
        // Writing a large negative value and then zero must leave the record all-zero. This fails
        // if the field's offset or width reaches any byte outside its member.
        TagRecord t{};
        set_number(t, *f, -123456789);
        EXPECT_EQ(c.member(t), -123456789);
        EXPECT_EQ(get_number(t, *f), -123456789);
        set_number(t, *f, 0);
        const TagRecord zero{};
        EXPECT_EQ(std::memcmp(&t, &zero, sizeof t), 0) << "no other byte was touched";
    }
    // The four text fields are in_dev_letter, out_dev_letter, in_dev_no and out_dev_no, used by
    // name in the next test.
    EXPECT_EQ(tag_fields().size(), std::size(numbers) + 4) << "two letters, two numbers";
    EXPECT_EQ(tag_fields().front().name, "tag_type");
}

TEST(TagFields, TextFieldsAreCutAndPadded) {
    TagRecord t{};
    // Filling with 'Z' makes the padding visible: "0001" must be followed by two NULs.
    std::memset(t.in_dev_no, 'Z', sizeof t.in_dev_no);
    set_text(t, *tag_field("in_dev_no"), "0001");
    EXPECT_EQ(std::string(t.in_dev_no, 6), std::string("0001\0\0", 6));
    EXPECT_EQ(get_text(t, *tag_field("in_dev_no")), "0001");
    // Eight characters are cut to the field's six.
    set_text(t, *tag_field("out_dev_no"), "12345678");
    EXPECT_EQ(std::string(t.out_dev_no, 6), "123456");
    EXPECT_EQ(+t.y2, 0) << "the field after out_dev_no is untouched";
    // A letter field stores only the first character, so "MX" becomes 'M'.
    set_text(t, *tag_field("out_dev_letter"), "MX");
    EXPECT_EQ(t.out_dev_letter, 'M');
    EXPECT_EQ(get_text(t, *tag_field("out_dev_letter")), "M");
    EXPECT_EQ(get_text(t, *tag_field("in_dev_letter")), "") << "no letter yet";
    EXPECT_EQ(tag_field("colour"), nullptr);
}

}  // namespace
}  // namespace kestrel
