// kestrel-cli screen, run as a program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screen/screen_file.h"
#include "tests_common/file_text.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// A strict JSON checker: syntax, and every string valid UTF-8 without raw control characters.
class JsonChecker {
  public:
    // The checker keeps a reference to the string it is given, so that string must outlive it; the
    // tests below build a temporary from a literal, which stays alive because valid() is called in
    // the same expression.
    explicit JsonChecker(const std::string& s) : s_(s) {}
    // Accepts exactly one value with optional surrounding whitespace; anything left after it, as
    // in "[] x", makes i_ stop short of the end and fails.
    bool valid() {
        ws();
        if (!value()) return false;
        ws();
        return i_ == s_.size();
    }

  private:
    // Any character not opening an object, array, string or literal is handed to number(), which
    // rejects it when no digit follows, so a stray '}' or ']' fails here.
    bool value() {
        if (i_ >= s_.size()) return false;
        switch (s_[i_]) {
            case '{':
                return items('}', true);
            case '[':
                return items(']', false);
            case '"':
                return string();
            case 't':
                return word("true");
            case 'f':
                return word("false");
            case 'n':
                return word("null");
            default:
                return number();
        }
    }
    // Parses arrays and, with object set, objects; i_ enters on the opening bracket. A comma
    // always loops back for another member, so "{"a":1,}" fails on the '}' where a key string is
    // required, and "[1,]" fails in number().
    bool items(char end, bool object) {
        ++i_;
        ws();
        // An empty container closes right away; the comma operator advances past the closer and
        // still yields true.
        if (peek() == end) return ++i_, true;
        for (;;) {
            ws();
            if (object) {
                if (peek() != '"' || !string()) return false;
                ws();
                if (peek() != ':') return false;
                ++i_;
                ws();
            }
            if (!value()) return false;
            ws();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            // Neither a comma nor the closer after a member, as the '2' in "[1 2]", is an error.
            if (peek() != end) return false;
            ++i_;
            return true;
        }
    }
    // Walks a string from its opening quote, rejecting raw bytes below 0x20 (a literal newline,
    // for one), unknown escapes such as \x, and bytes that do not form a UTF-8 sequence of the
    // shape checked below.
    bool string() {
        ++i_;
        while (i_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') return ++i_, true;
            if (c < 0x20) return false;
            if (c == '\\') {
                ++i_;
                if (i_ >= s_.size()) return false;
                // Here i_ is on the 'u'; the four following bytes must be hex digits, and i_ += 5
                // then steps over the 'u' and all four.
                if (s_[i_] == 'u') {
                    for (int k = 1; k <= 4; ++k)
                        if (i_ + k >= s_.size() ||
                            !std::isxdigit(static_cast<unsigned char>(s_[i_ + k])))
                            return false;
                    i_ += 5;
                } else if (std::strchr("\"\\/bfnrt", s_[i_]) != nullptr) {
                    ++i_;
                } else {
                    return false;
                }
                continue;
            }
            // The lead byte's high bits give the number of continuation bytes: 0xxxxxxx none,
            // 110xxxxx one, 1110xxxx two, 11110xxx three. A lone 0x80 is 10000000, matching none
            // of these, so extra is -1; 'é' as C3 A9 gives C3 >> 5 == 6, one extra byte, and A9 >>
            // 6 == 2 marks it as a continuation.
            const int extra = c < 0x80         ? 0
                              : (c >> 5) == 6  ? 1
                              : (c >> 4) == 14 ? 2
                              : (c >> 3) == 30 ? 3
                                               : -1;
            if (extra < 0) return false;
            for (int k = 1; k <= extra; ++k)
                if (i_ + k >= s_.size() || (static_cast<unsigned char>(s_[i_ + k]) >> 6) != 2)
                    return false;
            i_ += extra + 1;
        }
        // The input ended before a closing quote.
        return false;
    }
    // Accepts an optional minus sign followed by decimal digits and nothing more; a bare "-" fails
    // because the last byte consumed must be a digit.
    bool number() {
        const std::size_t start = i_;
        if (peek() == '-') ++i_;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])))
            ++i_;
        return i_ > start && std::isdigit(static_cast<unsigned char>(s_[i_ - 1]));
    }
    bool word(const char* w) {
        // compare() with a count past the end compares only what is left, so a cut "tru" differs
        // and fails.
        if (s_.compare(i_, std::strlen(w), w) != 0) return false;
        i_ += std::strlen(w);
        return true;
    }
    void ws() {
        while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_]) != nullptr)
            ++i_;
    }
    // Past the end this returns '\0', which matches none of the characters callers look for, so
    // they need no separate bounds check.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }

    const std::string& s_;
    std::size_t i_ = 0;
};

// status holds the exit code of the command, or -1 when it did not exit normally (killed by a
// signal, say).
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Searching again from at + 1 also counts overlapping hits: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class ScreenCli : public ::testing::Test {
  protected:
    // Runs the screen subcommand through the shell. Each argument goes in single quotes so a path
    // stays one word, and stdout and stderr go to files in the temporary directory, read back once
    // the command has finished.
    CliRun cli(const std::vector<std::string>& args) {
        std::string cmd = KESTREL_BINARY_DIR "/tools/kestrel-cli/kestrel-cli screen";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        const fs::path out = dir.path() / "stdout", err = dir.path() / "stderr";
        cmd += " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(cmd.c_str());
        // std::system returns a wait status here, which WIFEXITED and WEXITSTATUS decode into the
        // program's exit code.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
    }
    std::string path(const char* name) const { return (dir.path() / name).string(); }

    TempDir dir;
};

TEST(JsonChecker, TellsGoodFromBad) {
    for (const char* good : {"{}", "[]", R"({"a":[1,-2,{"b":"x\"\u00e9é"}],"c":null})"})
        EXPECT_TRUE(JsonChecker(good).valid()) << good;
    // In order: an unclosed object, a trailing comma, a missing comma, an invalid UTF-8 byte, a
    // raw newline inside a string, and an unknown escape.
    for (const char* bad : {"{", R"({"a":1,})", "[1 2]", "\"\x80\"", "\"a\nb\"", R"("\x")"})
        EXPECT_FALSE(JsonChecker(bad).valid()) << bad;
}

// Builds a document holding one full tag, a tag with a byte outside the ASCII range as its letter,
// a tag whose type code has no name, a CP932 picture text, and two damaged comments, then checks
// how each appears in the JSON dump.
TEST_F(ScreenCli, DumpShowsEveryDefinedRecordAsValidUtf8Json) {
    auto doc = make_screen_document();
    doc->current_page = 7;
    TagRecord& t = doc->tag(3, 4);
    t = TagRecord{.in_action = kInSet,
                  .in_dev_letter = 'X',
                  .tag_type = kTagPblGreen,
                  .x = 16,
                  .width = 64,
                  .x2 = 80,
                  .comment_no = 2};
    std::memcpy(t.in_dev_no, "000100", 6);
    doc->tag(99, 99).tag_type = kTagCharOutput;
    doc->tag(99, 99).out_dev_letter = '\xB1';  // a damaged letter
    doc->tag(50, 0).tag_type = 6;              // a code no type has
    PictureRecord& p = doc->picture(0, 9);
    p.pic_kind = kPicText;
    std::strcpy(p.pic_text, "\x87\x40\xFB\xFC\x81\x60\r\n2\x8D\x73");  // ①髙～ CR LF 2行
    std::strcpy(doc->comments[2].data(), "\x80\"\\\x01z");             // not CP932, quote, control
    // Every byte of comment 2999 is filled, so no terminator remains; the expectation below shows
    // 255 characters of text but 256 bytes in hex.
    std::memset(doc->comments[2999].data(), 'a', kTextBytes);          // no NUL at all
    ASSERT_EQ(save_dt3(path("doc.dt3"), *doc), FileStatus::kOk);

    const CliRun r = cli({"dump", path("doc.dt3")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(JsonChecker(r.out).valid()) << r.out.substr(0, 400);
    EXPECT_NE(r.out.find(R"("current_page":7)"), std::string::npos);
    EXPECT_NE(r.out.find(R"({"page":3,"slot":4,"tag_type":4,"type_name":"PBL-緑",)"
                         R"("in_action":3,"in_dev_letter":"X",)"
                         R"("in_dev_no":"000100","out_action":0,"out_dev_letter":"")"),
              std::string::npos);
    EXPECT_NE(r.out.find(R"("x":16,"y":0,"width":64,"height":0,"x2":80,"y2":0,"comment_no":2,)"),
              std::string::npos);
    // The damaged byte 0xB1 is expected to appear as this single-byte katakana character rather
    // than being dropped.
    EXPECT_NE(r.out.find(R"("out_dev_letter":"ｱ")"), std::string::npos);
    EXPECT_NE(r.out.find(R"({"page":50,"slot":0,"tag_type":6,"type_name":"",)"), std::string::npos);
    EXPECT_NE(r.out.find(R"("pic_text":"①髙～\r\n2行")"), std::string::npos);
    EXPECT_NE(r.out.find(R"({"no":2,"text":"�\"\\\u0001z","text_bytes":"80225c017a00)"),
              std::string::npos);
    EXPECT_NE(r.out.find("{\"no\":2999,\"text\":\"" + std::string(255, 'a') +
                         "\",\"text_bytes\":\"" + repeated("61", 256) + "\"}"),
              std::string::npos);
    // Only records that are in use are dumped: three tags and one picture, each of which carries a
    // "slot" key.
    EXPECT_EQ(count(r.out, "\"slot\":"), 4u) << "three tags and one picture";
    // "comment_no": has '_' before "no", so only the two non-empty comments, 2 and 2999, are
    // counted.
    EXPECT_EQ(count(r.out, "\"no\":"), 2u);
}

// A legacy file of the right size: page 1 slot N-1 holds a lamp naming comment N-1.
std::string legacy(const fs::path& p, FileLayout layout) {
    // Builds a zero-filled file of the layout's exact size and writes into it the raw bytes of one
    // tag, the first byte of one comment, and the current page.
    const LayoutInfo info = layout_info(layout);
    std::string bytes(info.file_size(), '\0');
    const int n = info.slots_per_page - 1;
    const TagRecord t{.tag_type = kTagLampRed, .comment_no = n};
    // Tags are stored page by page with slots_per_page records each, so page 1 slot n sits at
    // record slots_per_page + n. For old30, n is 29 and this is record 59.
    std::memcpy(&bytes[(info.slots_per_page + n) * sizeof t], &t, sizeof t);
    // Comments follow the tag area, kTextBytes each; comment n starts n * kTextBytes bytes into
    // that area.
    bytes[info.tag_bytes() + n * kTextBytes] = 'L';
    // The byte just past the comment area holds the current page.
    bytes[info.tag_bytes() + info.comment_bytes()] = 5;  // current page
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

TEST_F(ScreenCli, LegacyFilesDumpAndImport) {
    struct Row {
        FileLayout layout;
        const char* name;
        const char* command;
        int last_slot;
    };
    for (const Row row : {Row{FileLayout::kOld30, "old30", "import-old30", 29},
                          Row{FileLayout::kOld50, "old50", "import-old50", 49}}) {
        const std::string in = legacy(dir.path() / "in.dat", row.layout);
        const std::string slot = "\"page\":1,\"slot\":" + std::to_string(row.last_slot) + ",";

        const CliRun dumped = cli({"dump", std::string("--layout=") + row.name, in});
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        EXPECT_TRUE(JsonChecker(dumped.out).valid());
        EXPECT_NE(dumped.out.find(slot), std::string::npos) << row.name;
        // The legacy file is not the size of a .dt3, so a dump without --layout exits 1.
        EXPECT_EQ(cli({"dump", in}).status, 1) << "too short for a .dt3";

        ASSERT_EQ(cli({row.command, in, path("out.dt3")}).status, 0);
        EXPECT_EQ(fs::file_size(path("out.dt3")), kDt3FileSize);
        auto doc = make_screen_document();
        ASSERT_EQ(load_screen_file(path("out.dt3"), FileLayout::kDt3, *doc), FileStatus::kOk);
        // Unary plus promotes the field to int, for the comparison and for the value printed on
        // failure.
        EXPECT_EQ(+doc->tag(1, row.last_slot).tag_type, kTagLampRed);
        EXPECT_EQ(doc->comments[row.last_slot][0], 'L');
        EXPECT_EQ(doc->current_page, 5);
    }
}

// Base uses pages 0 to 4 and comments 0 to 19. After the merge, the added file's pages 1 and 2
// become pages 6 and 7 (shifted by 5), and its comment 3 becomes 23 (shifted by 20). The current
// page stays base's 4.
TEST_F(ScreenCli, InsertMergesOrRefusesWithTheMenuMessage) {
    auto base = make_screen_document();
    for (int p = 0; p <= 4; ++p)
        base->tag(p, 0).tag_type = kTagButton;
    for (int k = 0; k <= 19; ++k)
        base->comments[k][0] = 'b';
    base->current_page = 4;
    auto added = make_screen_document();
    added->tag(1, 2) = TagRecord{.tag_type = kTagLampGreen, .comment_no = 3};
    added->tag(2, 0).tag_type = kTagButton;
    for (int k = 0; k <= 9; ++k)
        added->comments[k][0] = 'a';
    ASSERT_EQ(save_dt3(path("base.dt3"), *base), FileStatus::kOk);
    ASSERT_EQ(save_dt3(path("add.dt3"), *added), FileStatus::kOk);

    CliRun r = cli({"insert", path("base.dt3"), path("add.dt3"), path("out.dt3")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto out = make_screen_document();
    ASSERT_EQ(load_screen_file(path("out.dt3"), FileLayout::kDt3, *out), FileStatus::kOk);
    EXPECT_EQ(+out->tag(6, 2).comment_no, 23);
    EXPECT_EQ(+out->tag(7, 0).tag_type, kTagButton);
    EXPECT_EQ(out->comments[29][0], 'a');
    EXPECT_EQ(out->current_page, 4);

    // Base now uses pages 0 to 97, 98 pages; with the added file's three pages, 0 to 2, that makes
    // 101, and the insert is refused with the message containing that total.
    for (int p = 0; p <= 97; ++p)
        base->tag(p, 0).tag_type = kTagButton;
    ASSERT_EQ(save_dt3(path("big.dt3"), *base), FileStatus::kOk);
    r = cli({"insert", path("big.dt3"), path("add.dt3"), path("refused.dt3")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("合計ページが101,30,0,で、これ以上挿入出来ません"), std::string::npos)
        << r.err;
    // A refused insert leaves no output file behind.
    EXPECT_FALSE(fs::exists(path("refused.dt3")));
}

TEST_F(ScreenCli, AFileOfTheWrongSizeIsRefusedWithItsLayoutAndBothSizes) {
    auto doc = make_screen_document();
    ASSERT_EQ(save_dt3(path("a.dt3"), *doc), FileStatus::kOk);
    const CliRun r = cli({"import-old30", path("a.dt3"), path("out.dt3")});
    EXPECT_EQ(r.status, 1);
    // The message names the layout, the actual size and the expected size.
    EXPECT_NE(r.err.find("4308004 bytes, but an old30 file has 1318004"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(path("out.dt3")));
    // A .dt3 with something appended is no .dt3 either.
    std::ofstream(path("a.dt3"), std::ios::binary | std::ios::app) << std::string(1 << 20, 'x');
    const CliRun appended = cli({"insert", path("a.dt3"), path("a.dt3"), path("out.dt3")});
    EXPECT_EQ(appended.status, 1);
    EXPECT_NE(appended.err.find("5356580 bytes, but a dt3 file has 4308004"), std::string::npos)
        << appended.err;
    EXPECT_FALSE(fs::exists(path("out.dt3")));
    // The listings say the same, and a missing file is told from one of the wrong size.
    for (const auto& args : {std::vector<std::string>{"tags", path("a.dt3")},
                             std::vector<std::string>{"xref", path("a.dt3"), "D1"}}) {
        const CliRun listed = cli(args);
        EXPECT_EQ(listed.status, 1) << args[0];
        EXPECT_NE(listed.err.find("5356580 bytes, but a dt3 file has 4308004"), std::string::npos)
            << listed.err;
    }
    // A file that cannot be opened gets its own wording, distinct from the size message.
    const CliRun missing = cli({"tags", path("none.dt3")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("(cannot be opened)"), std::string::npos) << missing.err;
}

TEST_F(ScreenCli, InsertOntoADanglingLinkWritesItsTarget) {
    auto doc = make_screen_document();
    ASSERT_EQ(save_dt3(path("a.dt3"), *doc), FileStatus::kOk);
    // The link's relative target is resolved against the link's own directory, so made.dt3 lands
    // in the temporary directory; it does not exist yet.
    fs::create_symlink("made.dt3", path("link.dt3"));
    const CliRun r = cli({"insert", path("a.dt3"), path("a.dt3"), path("link.dt3")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The write goes through the link to create its target, and the link itself is not replaced by
    // a regular file.
    EXPECT_TRUE(fs::is_symlink(path("link.dt3")));
    EXPECT_EQ(fs::file_size(path("made.dt3")), kDt3FileSize);
}

TEST_F(ScreenCli, LoadWritesTheDumpedFileBackOrNothing) {
    // The demo and a damaged file: a free slot with fields, a current page out of range.
    auto doc = make_screen_document();
    // The damaged copy below puts a field in a free slot and sets the current page out of range; a
    // load of its dump must still give back identical bytes.
    ASSERT_EQ(read_dt3(KESTREL_SOURCE_DIR "/examples/demo.dt3", *doc), FileStatus::kOk);
    doc->tag(7, 7).y = 9;
    doc->current_page = 1000;
    ASSERT_EQ(save_dt3(path("damaged.dt3"), *doc), FileStatus::kOk);
    for (const std::string& in :
         {std::string(KESTREL_SOURCE_DIR "/examples/demo.dt3"), path("damaged.dt3")}) {
        const CliRun dumped = cli({"dump", in});
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        std::ofstream(path("in.json"), std::ios::binary) << dumped.out;
        const CliRun loaded = cli({"load", path("in.json"), path("out.dt3")});
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        // Byte-for-byte equality with the input means the dump must carry every byte the load
        // needs, damaged values included.
        EXPECT_EQ(read_file(path("out.dt3")), read_file(in)) << in;
    }

    // A refused JSON writes nothing, and an existing OUT stays as it was.
    const std::string before = read_file(path("out.dt3"));
    // "text" holds a number where a string is required, so the load fails with a path to the
    // offending field.
    std::ofstream(path("bad.json")) << R"({"layout":"dt3","current_page":0,"tags":[],)"
                                       R"("pictures":[],"comments":[{"no":1,"text":1}]})";
    // Tried once over an existing output, which must keep its bytes, and once over a new name,
    // which must not be created.
    for (const char* out : {"out.dt3", "new.dt3"}) {
        const CliRun r = cli({"load", path("bad.json"), path(out)});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("comments[0].text: a string expected"), std::string::npos) << r.err;
    }
    EXPECT_EQ(read_file(path("out.dt3")), before);
    EXPECT_FALSE(fs::exists(path("new.dt3")));
    EXPECT_EQ(cli({"load", path("missing.json"), path("new.dt3")}).status, 1);
    EXPECT_FALSE(fs::exists(path("new.dt3")));

    // A file far larger than any screen's JSON (a disk image, /dev/zero) is
    // refused before it is read whole into memory.
    fs::resize_file(path("bad.json"), (std::uintmax_t{64} << 20) + 1);
    const CliRun big = cli({"load", path("bad.json"), path("new.dt3")});
    EXPECT_EQ(big.status, 1);
    EXPECT_NE(big.err.find("bad.json: larger than 64 MB; a screen file's JSON is under 20 MB"),
              std::string::npos)
        << big.err;
    EXPECT_FALSE(fs::exists(path("new.dt3")));
}

TEST_F(ScreenCli, DiffSaysTheDifferencesAndExitsLikeDiff) {
    auto doc = make_screen_document();
    ASSERT_EQ(read_dt3(KESTREL_SOURCE_DIR "/examples/demo.dt3", *doc), FileStatus::kOk);
    ASSERT_EQ(save_dt3(path("a.dt3"), *doc), FileStatus::kOk);
    // Two changes to tag 4 on page 0: x grows by 8, from 300 to 308, and the input device number
    // changes, both reported on one line.
    doc->tag(0, 4).x += 8;
    std::memcpy(doc->tag(0, 4).in_dev_no, "000210", 6);
    ASSERT_EQ(save_dt3(path("b.dt3"), *doc), FileStatus::kOk);

    // Exit codes follow diff(1): 0 when equal with no output, 1 when the files differ, 2 on
    // trouble such as a missing file or a missing argument.
    CliRun r = cli({"diff", path("a.dt3"), path("a.dt3")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    r = cli({"diff", path("a.dt3"), path("b.dt3")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "page 0 TAG 4 PBL-緑: input M101 → M210, x 300 → 308\n");
    r = cli({"diff", path("a.dt3"), path("missing.dt3")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("missing.dt3"), std::string::npos);
    EXPECT_EQ(cli({"diff", path("a.dt3")}).status, 2);
}

TEST_F(ScreenCli, HelpAndUsageErrors) {
    for (const char* command : {"dump", "load", "diff", "import-old30", "import-old50", "insert"}) {
        const CliRun r = cli({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find(std::string("usage: kestrel-cli screen ") + command),
                  std::string::npos);
    }
    EXPECT_EQ(cli({"--help"}).status, 0);
    EXPECT_EQ(cli({}).status, 2);
    EXPECT_EQ(cli({"frobnicate"}).status, 2);
    // "old40" is not a layout name, so this is a usage error with status 2, as is the insert below
    // that lacks an output path.
    EXPECT_EQ(cli({"dump", "--layout", "old40", "x"}).status, 2);
    EXPECT_EQ(cli({"insert", "a", "b"}).status, 2);

    // A file too short to read is a runtime failure, status 1, and nothing goes to stdout.
    std::ofstream(path("short.dt3")) << "short";
    const CliRun r = cli({"dump", path("short.dt3")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ﾌｧｲﾙが開けません"), std::string::npos);
    EXPECT_TRUE(r.out.empty());
}

// A listing that cannot be written is no success: a dump redirected onto a
// full disk would leave a cut JSON behind an exit status of 0.
TEST_F(ScreenCli, OutputThatCannotBeWrittenFailsTheCommand) {
    const std::string demo = KESTREL_SOURCE_DIR "/examples/demo.dt3";
    const std::string other = path("other.dt3");
    ASSERT_TRUE(fs::copy_file(demo, other));
    // Opening with in as well as out keeps the contents instead of truncating, and one byte is
    // changed so that diff has something to write.
    ASSERT_EQ(std::ofstream(other, std::ios::binary | std::ios::in).seekp(1'548'000).put(3).good(),
              true);
    const struct {
        std::string args;
        int status;
    } cases[] = {{"dump " + demo, 1},
                 {"tags " + demo, 1},
                 {"tags --csv " + demo, 1},
                 {"xref " + demo + " M100", 1},
                 {"diff " + demo + " " + other, 2}};
    for (const auto& c : cases) {
        // On Linux every write to /dev/full fails with ENOSPC, so each command's output fails;
        // diff reports trouble with 2 and the rest with 1, each naming standard output on stderr.
        const std::string cmd = KESTREL_BINARY_DIR "/tools/kestrel-cli/kestrel-cli screen " +
                                c.args + " >/dev/full 2>'" + path("err") + "'";
        const int raw = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.args;
        EXPECT_NE(read_file(path("err")).find("standard output"), std::string::npos)
            << c.args << ": " << read_file(path("err"));
    }
}

TEST_F(ScreenCli, TagsAndXrefListTheDemoScreen) {
    const std::string demo = KESTREL_SOURCE_DIR "/examples/demo.dt3";
    CliRun r = cli({"xref", demo, "M100"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each xref row gives page, slot, tag type, direction, device and comment, separated by tabs.
    EXPECT_EQ(r.out,
              "0\t0\tBUTTON\t入力\tM100\t運転\n"
              "0\t1\tLAMP緑\t出力\tM100\t運転中\n"
              "0\t2\tBUTTON\t入力\tM100\t停止\n"
              "0\t3\tLAMP赤\t出力\tM100\t停止中\n"
              "1\t1\tLAMP緑\t出力\tM100\t運転中\n");
    // A well-formed device with no references exits 1 and prints nothing; a string that does not
    // parse as a device is a usage error, 2.
    r = cli({"xref", demo, "D9999"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(cli({"xref", demo, "nothing"}).status, 2);

    r = cli({"tags", demo});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(
        "ページ\tスロット\t種類\tX\tY\t幅\t高さ\t入力デバイス\t出力デバイス\tコメント\n"
        "0\t0\tBUTTON\t12\t56\t64\t32\tM100\t\t運転\n"));
    // The CSV form uses commas and ends its lines with CR LF.
    r = cli({"tags", "--csv", demo});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(
        "ページ,スロット,種類,X,Y,幅,高さ,入力デバイス,出力デバイス,コメント\r\n"));
    EXPECT_EQ(cli({"tags", path("missing.dt3")}).status, 1);
}

// A hostile file's escape codes never reach the terminal through a listing.
TEST_F(ScreenCli, ListingsShowCommentsWithoutControlCharacters) {
    auto doc = make_screen_document();
    ASSERT_EQ(read_dt3(KESTREL_SOURCE_DIR "/examples/demo.dt3", *doc), FileStatus::kOk);
    const int comment = doc->tag(0, 0).comment_no;
    // Zeroing the whole comment first keeps the rest of the demo's text from showing after the new
    // terminator.
    doc->comments[comment].fill(0);
    std::strcpy(doc->comments[comment].data(), "\x1b[31mRUN\x07\r\nnext\tline\x7f");
    ASSERT_EQ(save_dt3(path("a.dt3"), *doc), FileStatus::kOk);
    // b.dt3 differs only in this byte, so the diff has a comment to print, and its output must be
    // stripped of control characters too.
    doc->comments[comment][1] = '\x1b';
    ASSERT_EQ(save_dt3(path("b.dt3"), *doc), FileStatus::kOk);
    // ESC, BEL and DEL each show as '?', CR LF as " / ", and the tab as a space.
    const std::string shown = "?[31mRUN? / next line?";

    const CliRun tags = cli({"tags", path("a.dt3")});
    ASSERT_EQ(tags.status, 0) << tags.err;
    EXPECT_NE(tags.out.find("0\t0\tBUTTON\t12\t56\t64\t32\tM100\t\t" + shown + "\n"),
              std::string::npos)
        << tags.out;
    const CliRun xref = cli({"xref", path("a.dt3"), "M100"});
    EXPECT_TRUE(xref.out.starts_with("0\t0\tBUTTON\t入力\tM100\t" + shown + "\n")) << xref.out;
    const CliRun diff = cli({"diff", path("a.dt3"), path("b.dt3")});
    EXPECT_EQ(diff.status, 1) << diff.err;
    for (const CliRun* r : {&tags, &xref, &diff}) {
        // None of the three listings may contain ESC, BEL or DEL.
        EXPECT_EQ(r->out.find_first_of("\x1b\x07\x7f"), std::string::npos) << r->out;
    }
}

}  // namespace
}  // namespace kestrel
