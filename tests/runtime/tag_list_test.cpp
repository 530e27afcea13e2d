// The tag list: its filter over device runs, letters and comments, its sort,
// and its CSV export and all-or-nothing import.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "runtime/tag_list.h"
#include "screen/cp932.h"
#include "screen/screen_file.h"
#include "tests_common/tag_builder.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

std::string table_bytes(const ScreenDocument& doc) {
    std::string b(reinterpret_cast<const char*>(doc.tags.data()), doc.tags.bytes());
    b.append(reinterpret_cast<const char*>(doc.comments.data()), doc.comments.bytes());
    b.append(reinterpret_cast<const char*>(doc.pictures.data()), doc.pictures.bytes());
    return b;
}

std::unique_ptr<ScreenDocument> demo() {
    auto doc = make_screen_document();
    EXPECT_EQ(load_screen_file(KESTREL_SOURCE_DIR "/examples/demo.dt3", FileLayout::kDt3, *doc),
              FileStatus::kOk);
    return doc;
}

// A small page: a double word on D100, a character output of 5 (3 words) on
// D200, a push button with lamp on M10/M11 labelled "Pump 1", a text picture.
std::unique_ptr<ScreenDocument> small() {
    auto doc = make_screen_document();
    set_out(place_tag(*doc, 1, 0, kTagB10Output, 0, 0, 88, 16), kOutB10, "D000100");
    TagRecord& c = place_tag(*doc, 1, 1, kTagCharOutput, 0, 20, 40, 16);
    set_out(c, kOutChar, "D000200");
    c.char_count = 5;
    TagRecord& p = place_tag(*doc, 2, 0, kTagPblGreen, 100, 100, 64, 32);
    set_in(p, kInOn, "M000010");
    set_out(p, kOutLampOn, "M000011");
    p.comment_no = 4;
    std::strcpy(doc->comments[4].data(), "Pump 1\r\nstart");
    place_picture(*doc, 2, 3, kPicText, 0, 0, 80, 16, "pump room");
    return doc;
}

std::vector<std::string> matching(const ScreenDocument& doc, const char* filter) {
    std::vector<std::string> out;
    const TagFilter f(filter);
    for (const TagListRow& r : tag_list_rows(doc)) {
        if (f.matches(r))
            out.push_back(std::to_string(r.page) + "/" + std::to_string(r.slot) + " " +
                          r.kind_text);
    }
    return out;
}

TEST(TagList, FilterFindsEveryItemWhoseDevicesCoverTheDevice) {
    const auto doc = small();
    using V = std::vector<std::string>;
    const struct {
        const char* filter;
        V rows;
    } cases[] = {
        {"D101", V{"1/0 B10数出"}},  // the double word's high word
        {"D102", V{}},
        {"D202", V{"1/1 文字出"}},  // the third word of five characters
        {"D203", V{}},
        {"D50-D100", V{"1/0 B10数出"}},
        {"d150-250", V{"1/1 文字出"}},
        {"M11", V{"2/0 PBL-緑"}},
        {"m", V{"2/0 PBL-緑"}},
        {"X", V{}},
        {"PUMP", V{"2/0 PBL-緑", "2/3 文字"}},  // comment text, either case
        {"start", V{"2/0 PBL-緑"}},
        {"", V{"1/0 B10数出", "1/1 文字出", "2/0 PBL-緑", "2/3 文字"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(matching(*doc, c.filter), c.rows);
    }
}

// Rows are two lines tall: the tip over a comment shows the whole of it, its
// line breaks kept.
TEST(TagList, TheCommentsTipHoldsTheWholeComment) {
    TagListRow row;
    row.in_device = "M10";
    const std::string long_line(240, 'x');
    const struct {
        std::string comment;
        std::string tip;
    } cases[] = {
        {"Pump 1\r\nstart\r\n\r\nstop", "Pump 1\nstart\n\nstop"},
        {"a\rb\nc", "a\nb\nc"},
        {long_line + "\r\nend", long_line + "\nend"},
        {"<b>ポンプ</b>", "<b>ポンプ</b>"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        row.comment = c.comment;
        EXPECT_EQ(tag_list_tip(row, TagListColumn::kComment), c.tip);
        EXPECT_EQ(tag_list_tip(row, TagListColumn::kInDevice), "");
    }
}

TEST(TagList, SortsDevicesByLetterThenNumberAndNumbersAsNumbers) {
    auto doc = make_screen_document();
    set_out(place_tag(*doc, 0, 0, kTagB5Output, 100, 0, 48, 16), kOutB5, "D000010");
    set_out(place_tag(*doc, 0, 1, kTagB5Output, 9, 0, 48, 16), kOutB5, "D000009");
    set_out(place_tag(*doc, 0, 2, kTagLampRed, 20, 0, 32, 32), kOutLampOn, "M000100");
    std::vector<TagListRow> rows = tag_list_rows(*doc);
    sort_tag_list(rows, TagListColumn::kOutDevice, true);
    EXPECT_EQ(rows[0].out_device, "M100") << "M comes before D in the device table";
    EXPECT_EQ(rows[1].out_device, "D9");
    EXPECT_EQ(rows[2].out_device, "D10");
    sort_tag_list(rows, TagListColumn::kX, false);
    EXPECT_EQ(rows[0].box.x, 100);
    EXPECT_EQ(rows[2].box.x, 9);
}

TEST(TagList, AnUnchangedExportImportsBackWithoutChangingAByte) {
    for (const CsvEncoding encoding : {CsvEncoding::kUtf8Bom, CsvEncoding::kCp932}) {
        auto doc = demo();
        const std::string before = table_bytes(*doc);
        const std::string csv = export_tag_csv(tag_list_rows(*doc), encoding);
        EXPECT_EQ(csv.starts_with("\xEF\xBB\xBF"), encoding == CsvEncoding::kUtf8Bom);
        const CsvImportResult r = import_tag_csv(*doc, csv, 880, 560);
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        EXPECT_EQ(r.changed_items, 0);
        EXPECT_TRUE(table_bytes(*doc) == before);
    }
}

// A damaged comment (a byte CP932 has no character for) shows as U+FFFD and
// leaves the CP932 export as '?', the rest of the file converted whole.
TEST(TagList, ACp932ExportShowsADamagedCommentByteAsAQuestionMark) {
    auto doc = small();
    const int comment = doc->tag(2, 0).comment_no;
    doc->comments[comment].fill(0);
    std::memcpy(doc->comments[comment].data(), "A\x80\x83\x7C", 4);  // A, a bad byte, ポ
    const std::string utf8 = export_tag_csv(tag_list_rows(*doc), CsvEncoding::kUtf8Bom);
    const std::string cp932 = export_tag_csv(tag_list_rows(*doc), CsvEncoding::kCp932);
    EXPECT_NE(utf8.find("A\xEF\xBF\xBD"), std::string::npos);
    EXPECT_NE(cp932.find("A?\x83\x7C"), std::string::npos) << "ポ stays ポ in CP932";
    EXPECT_EQ(cp932.find("\xEF\xBF\xBD"), std::string::npos);
}

// Such a comment, exported and imported back unchanged, keeps its bytes: the
// U+FFFD or '?' the cell shows stands for the damaged byte, not for a text the
// user typed. A cell the user edited still replaces the comment.
TEST(TagList, AnUnchangedDamagedCommentKeepsItsBytesThroughTheRoundTrip) {
    const struct {
        CsvEncoding encoding;
        std::string cell;    // the damaged comment as the file holds it
        std::string edited;  // what the user types over it, in the file's encoding
    } cases[] = {
        {CsvEncoding::kUtf8Bom, "A\xEF\xBF\xBD\xE3\x83\x9D", "ポンプ"},
        {CsvEncoding::kCp932, "A?\x83\x7C", *utf8_to_cp932("ポンプ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        auto doc = small();
        const int comment = doc->tag(2, 0).comment_no;
        doc->comments[comment].fill(0);
        std::memcpy(doc->comments[comment].data(), "A\x80\x83\x7C", 4);  // A, a bad byte, ポ
        PictureRecord& text = doc->picture(2, 3);
        std::memcpy(text.pic_text, "room\xFD", 6);
        const std::string before = table_bytes(*doc);
        TempDir dir;
        const std::string path = (dir.path() / "tags.csv").string();
        ASSERT_EQ(save_tag_csv(path, tag_list_rows(*doc), c.encoding), "");
        CsvImportResult r = load_tag_csv(*doc, path, 880, 560);
        ASSERT_TRUE(r.errors.empty()) << r.errors.front();
        EXPECT_EQ(r.changed_items, 0);
        EXPECT_TRUE(table_bytes(*doc) == before);

        std::string csv;
        {
            std::ifstream in(path, std::ios::binary);
            csv.assign(std::istreambuf_iterator<char>(in), {});
        }
        const std::size_t at = csv.find(c.cell);
        ASSERT_NE(at, std::string::npos);
        csv.replace(at, c.cell.size(), c.edited);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << csv;
        r = load_tag_csv(*doc, path, 880, 560);
        ASSERT_TRUE(r.errors.empty()) << r.errors.front();
        EXPECT_EQ(r.changed_items, 1);
        EXPECT_EQ(comment_text(*doc, comment), *utf8_to_cp932("ポンプ"));
        EXPECT_EQ(fixed_text(text.pic_text, kTextBytes), "room\xFD") << "the untouched one stays";
    }
}

TEST(TagList, AnImportChangesDevicesPositionsAndCommentsOfTheNamedItems) {
    auto doc = small();
    std::string csv = export_tag_csv(tag_list_rows(*doc), CsvEncoding::kUtf8Bom);
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = csv.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        csv.replace(at, from.size(), to);
    };
    replace("2,0,PBL-緑,100,100,64,32,M10,M11,\"Pump 1\r\nstart\"",
            "2,0,PBL-緑,120,104,64,40,M20,M21,\"ポンプ 1\nstart\"");
    replace("1,0,B10数出,0,0,88,16,,D100,", "1,0,B10数出,8,0,88,16,,D16382,");
    const CsvImportResult r = import_tag_csv(*doc, csv, 880, 560);
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.changed_items, 3);
    const TagRecord& p = doc->tag(2, 0);
    EXPECT_EQ(+p.x, 120);
    EXPECT_EQ(+p.y2, 144);
    EXPECT_EQ(std::string(p.in_dev_no, 6), "000020");
    EXPECT_EQ(comment_text(*doc, 4), *utf8_to_cp932("ポンプ 1\r\nstart"));
    EXPECT_EQ(std::string(doc->tag(1, 0).out_dev_no, 6), "016382");
}

TEST(TagList, AnyBadRowRefusesTheWholeImportAndSaysWhy) {
    const struct {
        const char* what;
        const char* row;
        const char* why;
    } cases[] = {
        {"unknown kind", "1,0,ボタン,0,0,88,16,,D100,", "行 2: 不明な種類 \"ボタン\""},
        {"another kind there", "1,0,B5数出,0,0,88,16,,D100,",
         "行 2: ページ 1 スロット 0 に B5数出 はありません"},
        {"double word past the end", "1,0,B10数出,0,0,88,16,,D16383,",
         "行 2: 出力デバイスが範囲外です \"D16383\""},
        {"bit device on a numeric output", "1,0,B10数出,0,0,88,16,,M100,",
         "行 2: 出力にはワードデバイスを指定して下さい \"M100\""},
        {"no device", "1,0,B10数出,0,0,88,16,,Q1,", "行 2: 出力デバイスが違います \"Q1\""},
        {"off the page", "1,0,B10数出,800,0,88,16,,D100,",
         "行 2: 画面の外です (880×560 の中に置いて下さい)"},
        {"fixed size changed", "1,0,B10数出,0,0,90,16,,D100,",
         "行 2: B10数出 の大きさは 88×16 です"},
        {"comment over 255 bytes",
         "2,0,PBL-緑,100,100,64,32,M10,M11,"
         "あいうえおかきくけこあいうえおかきくけこあいうえおかきくけこあいうえおかきくけこ"
         "あいうえおかきくけこあいうえおかきくけこあいうえおかきくけこ"
         "あいうえおかきくけこあいうえおかきくけこあいうえおかきくけこ"
         "あいうえおかきくけこあいうえおかきくけこあいうえおかきくけこ",
         "行 2: コメントが長すぎます (260 バイト、255 バイトまで)"},
        {"comment on a keypadless output", "1,0,B10数出,0,0,88,16,,D100,x",
         "行 2: B10数出 にコメントはありません"},
        {"a column short", "1,0,B10数出,0,0,88,16,D100,", "行 2: 列の数が 9 です (10 列)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = small();
        const std::string before = table_bytes(*doc);
        // A good row and the bad one: the rows name only what they change.
        const std::string all = export_tag_csv(tag_list_rows(*doc), CsvEncoding::kUtf8Bom);
        std::string csv = all.substr(0, all.find("\r\n") + 2) + c.row + "\r\n" +
                          "2,3,文字,0,0,80,16,,,changed\r\n";
        const CsvImportResult r = import_tag_csv(*doc, csv, 880, 560);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors.back(), c.why);
        EXPECT_TRUE(table_bytes(*doc) == before);
    }
}

// The message of a refused import stays readable whatever the file holds: a
// cell is quoted cut short with its control characters escaped, and past the
// first rows the bad rows are counted instead of listed; a NUL in a comment,
// which would hide the text behind it, is refused.
TEST(TagList, ARefusedImportsMessageStaysShortForAHostileFile) {
    auto doc = small();
    const std::string before = table_bytes(*doc);
    const std::string all = export_tag_csv(tag_list_rows(*doc), CsvEncoding::kUtf8Bom);
    const std::string heading = all.substr(0, all.find("\r\n") + 2);
    std::string csv = heading + "1,0," + std::string(10 << 20, 'x') + ",0,0,88,16,,D100,\r\n" +
                      "1,0,B10数出,0,0,88,16,,\x1b[2J" + std::string(100, 'D') + ",\r\n" +
                      "2,3,文字,0,0,80,16,,," + std::string("pump\0room", 9) + "\r\n";
    for (int i = 0; i < 1000; ++i)
        csv += "x\r\n";
    const CsvImportResult r = import_tag_csv(*doc, csv, 880, 560);
    ASSERT_EQ(r.errors.size(), 21u);
    EXPECT_EQ(r.errors[0], "行 2: 不明な種類 \"" + std::string(64, 'x') + "…\"");
    EXPECT_EQ(r.errors[1],
              "行 3: 出力デバイスが違います \"\\u001b[2J" + std::string(60, 'D') + "…\"");
    EXPECT_EQ(r.errors[2], "行 4: コメントに NUL があります");
    EXPECT_EQ(r.errors[19], "行 21: 列の数が 1 です (10 列)");
    EXPECT_EQ(r.errors[20], "ほか 983 行も取り込めません");
    EXPECT_TRUE(table_bytes(*doc) == before);
}

// The size limit holds for what is read, not only for what the folder says:
// a pipe (given as /dev/fd/N by a shell's process substitution) has no size
// and would be read on until memory ran out.
TEST(TagList, AnImportReadsNoMoreThanItsLimitFromAPipe) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string pipe_path = "/proc/self/fd/" + std::to_string(ends[0]);
    std::thread writer([fd = ends[1]] {
        // A reader that stops early makes the write fail with EPIPE; the
        // signal stays blocked on this thread.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 17; ++i)
            if (::write(fd, block.data(), block.size()) < 0) break;
        ::close(fd);
    });
    auto doc = small();
    const std::string before = table_bytes(*doc);
    const CsvImportResult r = load_tag_csv(*doc, pipe_path, 880, 560);
    ::close(ends[0]);  // the last reader gone, the writer's next write fails
    writer.join();
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], pipe_path + " は大きすぎます (16 MB まで)");
    EXPECT_TRUE(table_bytes(*doc) == before);
}

// A FIFO nobody writes to would block the open, and the program with it,
// until some other program opened it for writing: the import says it cannot
// read it instead.
TEST(TagList, AnImportFromAFifoWithNoWriterDoesNotHang) {
    TempDir dir;
    const std::string fifo = (dir.path() / "tags.csv").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto doc = small();
    const std::string before = table_bytes(*doc);
    std::promise<CsvImportResult> done;
    std::future<CsvImportResult> result = done.get_future();
    std::thread reader([&] { done.set_value(load_tag_csv(*doc, fifo, 880, 560)); });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the blocked open return so that the test ends with its failure.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) ::close(fd);
        reader.join();
        FAIL() << "the import still waits for a writer";
    }
    reader.join();
    const CsvImportResult r = result.get();
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], fifo + " を読めません: 通常のファイルではありません");
    EXPECT_TRUE(table_bytes(*doc) == before);
}

// A file the import cannot read or the export cannot write is named with what
// stands in the way, so that the user knows what to change.
TEST(TagList, AFileThatCannotBeReadOrWrittenSaysWhy) {
    TempDir dir;
    const std::filesystem::path& d = dir.path();
    const std::string good = (d / "good.csv").string();
    const std::string fifo = (d / "fifo.csv").string();
    const std::string locked = (d / "locked").string();
    ASSERT_EQ(save_tag_csv(good, tag_list_rows(*small()), CsvEncoding::kUtf8Bom), "");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(locked.c_str(), 0700), 0);
    const std::string unreadable = locked + "/tags.csv";
    std::ofstream(unreadable) << "x";
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);  // no new file inside
    // Root reads and writes whatever the permissions say.
    const bool permissions_refuse = ::geteuid() != 0;
    const struct {
        bool import;
        std::string path;
        std::string message;
    } cases[] = {
        {true, (d / "none.csv").string(), " を読めません: ファイルがありません"},
        {true, d.string(), " を読めません: フォルダです"},
        {true, "/dev/zero", " を読めません: 通常のファイルではありません"},
        {true, fifo, " を読めません: 通常のファイルではありません"},
        {true, unreadable, " を読めません: アクセス権がありません"},
        {false, (d / "none" / "tags.csv").string(), " を作れません: フォルダがありません"},
        {false, d.string(), " を作れません: フォルダです"},
        {false, "/dev/full", " を作れません: 通常のファイルではありません"},
        {false, fifo, " を作れません: 通常のファイルではありません"},
        {false, locked + "/new.csv", " を作れません: アクセス権がありません"},
        {false, good + "/tags.csv", std::string(" を作れません: ") + std::strerror(ENOTDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.path.starts_with(locked) && !permissions_refuse) continue;
        auto doc = small();
        std::string message;
        if (c.import) {
            const CsvImportResult r = load_tag_csv(*doc, c.path, 880, 560);
            ASSERT_EQ(r.errors.size(), 1u);
            message = r.errors[0];
        } else {
            message = save_tag_csv(c.path, tag_list_rows(*doc), CsvEncoding::kUtf8Bom);
        }
        EXPECT_EQ(message, c.path + c.message);
    }
    ::chmod(locked.c_str(), 0700);  // for the folder's removal
}

// The columns are read by their place, so a file whose first line is not the
// list's heading (columns moved in a spreadsheet, the heading deleted, another
// CSV) is refused as a whole: read by place, Y would be taken as X.
TEST(TagList, AnImportWhoseHeadingIsNotTheListsChangesNothing) {
    const std::string heading =
        "ページ,スロット,種類,X,Y,幅,高さ,入力デバイス,出力デバイス,コメント";
    const std::string swapped =
        "ページ,スロット,種類,Y,X,幅,高さ,入力デバイス,出力デバイス,コメント";
    const std::string row = "2,0,PBL-緑,100,100,64,32,M10,M11,\"Pump 1\r\nstart\"\r\n";
    const std::string moved = "2,3,文字,0,0,80,16,,,pump room\r\n";
    for (const std::string& csv :
         {swapped + "\r\n" + row + "2,3,文字,16,8,80,16,,,pump room\r\n", row + moved,
          "a,b,c,d,e,f,g,h,i,j\r\n" + moved, "\xEF\xBB\xBF" + heading + ",\r\n" + moved}) {
        SCOPED_TRACE(csv);
        auto doc = small();
        const std::string before = table_bytes(*doc);
        const CsvImportResult r = import_tag_csv(*doc, csv, 880, 560);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0], "行 1: タグ一覧の見出しではありません (" + heading + ")");
        EXPECT_TRUE(table_bytes(*doc) == before);
    }
    // The heading as exported, in either encoding and with blanks round its cells, is good.
    auto doc = small();
    const CsvImportResult r = import_tag_csv(
        *doc,
        *utf8_to_cp932(
            " ページ , スロット,種類,X,Y,幅,高さ,入力デバイス,出力デバイス,コメント\r\n" + moved),
        880, 560);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
}

TEST(TagList, TheFileDialogsStartBesideTheScreenFile) {
    struct Case {
        const char* file_name;
        bool untitled;
        const char* export_path;
        const char* import_folder;
    };
    for (const Case& c : {
             Case{"/plant/line1.dt3", false, "/plant/line1_tags.csv", "/plant"},
             Case{"/plant/v1.2/line 1.DT3", false, "/plant/v1.2/line 1_tags.csv", "/plant/v1.2"},
             Case{"line1.dt3", false, "line1_tags.csv", ""},  // opened from the current folder
             Case{"/plant/line1.dt3", true, "tags.csv", ""},  // 新規 after a file was open
             Case{"", true, "tags.csv", ""},
         }) {
        SCOPED_TRACE(c.file_name);
        auto doc = make_screen_document();
        doc->file_name = c.file_name;
        doc->untitled = c.untitled;
        EXPECT_EQ(tag_list_export_path(*doc), c.export_path);
        EXPECT_EQ(tag_list_import_folder(*doc), c.import_folder);
    }
}

}  // namespace
}  // namespace kestrel
