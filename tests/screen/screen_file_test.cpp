/*
 * Tests the reading, writing and merging of screen documents against the fixed byte layout of a
 * .dt3 file: 78-byte tag records, 100 per page, from offset 0; 3000 comments of 256 bytes from
 * 780000; the current page as a 4-byte integer at 1548000; and 276-byte picture records from
 * 1548004, which gives 4308004 bytes in all. Helpers build inputs by hand: fill_random puts seeded
 * random bytes into the tables, and legacy_file lays out an old 30- or 50-slot file byte by byte.
 * The save tests cover replacement through a temporary file with a one-deep .bak, in-place writing
 * when the folder takes no new file, symbolic links, short writes and full disks. The insertion
 * tests cover measure_document and insert_document, which appends pages and shifts comment
 * numbers.
 */
#include "screen/screen_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <vector>

#include "screen/file_io.h"
#include "tests_common/own_namespace.h"
#include "tests_common/read_only_folder.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// An unopened file yields an empty vector, since the iterator pair starts at end of stream.
std::vector<char> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates or truncates the file, then writes exactly these bytes; the tests use it to make files
// of chosen sizes.
void write_bytes(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Every byte of the three tables random: a layout or offset fault shows up anywhere.
void fill_random(ScreenDocument& doc, unsigned seed) {
    // A fixed seed per call makes each test's random document repeatable, and different seeds give
    // different documents.
    std::mt19937 rng(seed);
    auto fill = [&rng](void* data, std::size_t size) {
        auto* p = static_cast<unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            p[i] = static_cast<unsigned char>(rng());
    };
    // bytes() spans the whole table, so free slots and padding also get random values.
    fill(doc.tags.data(), doc.tags.bytes());
    fill(doc.comments.data(), doc.comments.bytes());
    fill(doc.pictures.data(), doc.pictures.bytes());
    // 37 lies inside the page range, so it survives a load unchanged; as a little-endian int32 it
    // is the bytes 25 00 00 00.
    doc.current_page = 37;
}

// The copy is taken by plain assignment into a fresh heap document, to compare against after an
// operation that must change nothing.
std::unique_ptr<ScreenDocument> copy_of(const ScreenDocument& doc) {
    auto copy = make_screen_document();
    *copy = doc;
    return copy;
}

class ScreenFileTest : public ::testing::Test {
  protected:
    fs::path file(const char* name) const { return dir.path() / name; }
    TempDir dir;
    // Each test starts from a fresh document made by make_screen_document.
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
};

TEST_F(ScreenFileTest, LayoutSizes) {
    // The sizes computed from each layout must agree with the constants that loads check files
    // against.
    EXPECT_EQ(layout_info(FileLayout::kDt3).file_size(), kDt3FileSize);
    EXPECT_EQ(layout_info(FileLayout::kOld30).file_size(), kOld30FileSize);
    EXPECT_EQ(layout_info(FileLayout::kOld50).file_size(), kOld50FileSize);
}

TEST_F(ScreenFileTest, EmptyDocumentSavesWholeAndReadsBackWithItsPage) {
    doc->current_page = 42;
    ASSERT_EQ(save_dt3(file("empty.dt3"), *doc), FileStatus::kOk);
    EXPECT_EQ(fs::file_size(file("empty.dt3")), kDt3FileSize);

    auto back = make_screen_document();
    // Load must replace the whole table rather than merge into it, so this tag has to be gone
    // afterwards.
    back->tag(3, 3).tag_type = kTagButton;  // stale content must go
    ASSERT_EQ(load_screen_file(file("empty.dt3"), FileLayout::kDt3, *back), FileStatus::kOk);
    EXPECT_TRUE(same_tables(*doc, *back));
    // same_tables leaves out the page, so the page is checked on its own.
    EXPECT_EQ(back->current_page, 42);
}

TEST_F(ScreenFileTest, BlocksLieAtTheirOffsetsAndRewriteIsByteIdentical) {
    fill_random(*doc, 1);
    ASSERT_EQ(save_dt3(file("a.dt3"), *doc), FileStatus::kOk);
    const std::vector<char> a = read_bytes(file("a.dt3"));
    ASSERT_EQ(a.size(), kDt3FileSize);
    const auto at = [&a](std::size_t offset) { return a.data() + offset; };
    // Tag (page 3, slot 4) lies at (3*100+4)*78 = 23712: records run slot by slot and page by page
    // from offset 0.
    EXPECT_EQ(std::memcmp(at((3 * 100 + 4) * 78), &doc->tag(3, 4), 78), 0);
    // Comments start right after the tags, at 100*100*78 = 780000; comment 7 is therefore at
    // 780000 + 7*256 = 781792.
    EXPECT_EQ(std::memcmp(at(780'000 + 7 * 256), doc->comments[7].data(), 256), 0);
    EXPECT_EQ(std::memcmp(at(1'548'000), "\x25\0\0\0", 4), 0);  // page 37
    // Pictures begin at 780000 + 3000*256 + 4 = 1548004, and slot (99,99) ends exactly at the end
    // of the 4308004-byte file.
    EXPECT_EQ(std::memcmp(at(1'548'004 + (99 * 100 + 99) * 276), &doc->picture(99, 99), 276), 0);

    auto back = make_screen_document();
    ASSERT_EQ(load_screen_file(file("a.dt3"), FileLayout::kDt3, *back), FileStatus::kOk);
    EXPECT_TRUE(same_tables(*doc, *back));
    ASSERT_EQ(save_dt3(file("b.dt3"), *back), FileStatus::kOk);
    // Load followed by save must reproduce every byte, so neither step may normalize any field of
    // the random tables.
    EXPECT_EQ(read_bytes(file("b.dt3")), a);
}

// A legacy file made byte by byte: page 5 has a tag and a picture in every one
// of its N slots, every comment holds its own number.
std::vector<char> legacy_file(FileLayout layout, int32_t current_page) {
    const LayoutInfo info = layout_info(layout);
    // Zero bytes everywhere make each slot not written below free and each comment empty.
    std::vector<char> bytes(info.file_size(), 0);
    for (int n = 0; n < info.slots_per_page; ++n) {
        TagRecord t{.tag_type = kTagButton, .x = n, .comment_no = n};
        // Page 5 starts at record 5*slots_per_page: a legacy file packs its slots with no room for
        // the 100 that a .dt3 page has.
        std::memcpy(&bytes[(5 * info.slots_per_page + n) * sizeof t], &t, sizeof t);
        PictureRecord p{.pic_kind = kPicBox, .x1 = n};
        // The picture table follows the tags, the comments and the 4-byte page; the same offset
        // sum appears in legacy_file's page write below.
        std::memcpy(&bytes[info.tag_bytes() + info.comment_bytes() + 4 +
                           (5 * info.slots_per_page + n) * sizeof p],
                    &p, sizeof p);
    }
    for (int k = 0; k < info.comments; ++k) {
        const std::string text = "c" + std::to_string(k);
        // Only the text's own bytes are copied; the zero-filled buffer supplies each terminating
        // NUL.
        std::memcpy(&bytes[info.tag_bytes() + k * kTextBytes], text.c_str(), text.size());
    }
    std::memcpy(&bytes[info.tag_bytes() + info.comment_bytes()], &current_page, 4);
    return bytes;
}

TEST_F(ScreenFileTest, LegacyFilesLandInTheFirstSlotsAndTheSameComments) {
    for (const FileLayout layout : {FileLayout::kOld30, FileLayout::kOld50}) {
        const LayoutInfo info = layout_info(layout);
        SCOPED_TRACE(info.slots_per_page);
        write_bytes(file("old.dat"), legacy_file(layout, 7));
        // Random content beforehand shows whether load clears the slots and comments that the
        // legacy file does not cover.
        fill_random(*doc, 2);  // whatever was there before must not survive
        ASSERT_EQ(load_screen_file(file("old.dat"), layout, *doc), FileStatus::kOk);

        EXPECT_EQ(doc->current_page, 7);
        for (int n = 0; n < kSlotsPerPage; ++n) {
            // Slots below the legacy count come from the file; the rest of the 100 must read back
            // as free, with x 0.
            const bool used = n < info.slots_per_page;
            EXPECT_EQ(+doc->tag(5, n).tag_type, used ? kTagButton : kTagFree) << n;
            EXPECT_EQ(+doc->tag(5, n).x, used ? n : 0) << n;
            EXPECT_EQ(+doc->picture(5, n).pic_kind, used ? kPicBox : kPicFree) << n;
            // Pages 4 and 6 stay free, so page 5 of the file lands on page 5 and not on a shifted
            // page.
            EXPECT_EQ(+doc->tag(4, n).tag_type, kTagFree);
            EXPECT_EQ(+doc->tag(6, n).tag_type, kTagFree);
        }
        EXPECT_EQ(+doc->tag(5, 3).comment_no, 3) << "comment numbers are taken over unchanged";
        EXPECT_EQ(comment_text(*doc, 0), "c0");
        EXPECT_EQ(comment_text(*doc, info.comments - 1), "c" + std::to_string(info.comments - 1));
        // Comments past the legacy count must read back empty, not keep the random bytes.
        for (int k = info.comments; k < kComments; ++k)
            ASSERT_EQ(doc->comments[k][0], 0) << k;
    }
}

TEST_F(ScreenFileTest, StoredPageOutsideTheTableBecomesZero) {
    // The values just past the last page, below zero and at both int32 extremes are written as
    // they are and must each load as page 0.
    for (const int32_t page : {100, -1, INT32_MIN, INT32_MAX}) {
        doc->current_page = page;
        ASSERT_EQ(save_dt3(file("p.dt3"), *doc), FileStatus::kOk);
        auto back = make_screen_document();
        // Setting 12 first shows whether a load leaves the old page in place instead of storing 0.
        back->current_page = 12;
        ASSERT_EQ(load_screen_file(file("p.dt3"), FileLayout::kDt3, *back), FileStatus::kOk);
        EXPECT_EQ(back->current_page, 0) << page;

        write_bytes(file("p.dat"), legacy_file(FileLayout::kOld30, page));
        back->current_page = 12;
        ASSERT_EQ(load_screen_file(file("p.dat"), FileLayout::kOld30, *back), FileStatus::kOk);
        EXPECT_EQ(back->current_page, 0) << page;
    }
    // 99, the last page of the table, is kept as it is.
    EXPECT_EQ(sanitize_stored_page(99), 99);
}

TEST_F(ScreenFileTest, FilesOfTheWrongSizeAreRefusedAndLeaveTheDocumentAsItWas) {
    fill_random(*doc, 3);
    const auto before = copy_of(*doc);
    // Each case below writes a prefix of this buffer, which is longer than any of the sizes tried.
    const std::vector<char> full(kDt3FileSize + (1 << 20), 'x');
    struct Case {
        FileLayout layout;
        std::size_t size;
    };
    // The sizes fall on either side of each exact size; 1548002 ends inside the page field,
    // kOld50FileSize - 276 is one picture record short, and a .dt3 opened as Old30 is too long.
    for (const Case c :
         {Case{FileLayout::kDt3, 0}, Case{FileLayout::kDt3, 1000},
          Case{FileLayout::kDt3, 1'548'002}, Case{FileLayout::kDt3, kDt3FileSize - 1},
          Case{FileLayout::kOld30, kOld30FileSize - 1},
          Case{FileLayout::kOld50, kOld50FileSize - 276},
          // Longer: a .dt3 with 1 MB appended, a .dt3 taken for an old file.
          Case{FileLayout::kDt3, kDt3FileSize + (1 << 20)},
          Case{FileLayout::kDt3, kDt3FileSize + 1}, Case{FileLayout::kOld30, kDt3FileSize},
          Case{FileLayout::kOld50, kOld50FileSize + 1}}) {
        write_bytes(file("odd"), std::vector<char>(full.begin(), full.begin() + c.size));
        EXPECT_EQ(load_screen_file(file("odd"), c.layout, *doc), FileStatus::kWrongSize) << c.size;
        // The document must be unchanged after each refusal, so the size has to be checked before
        // any bytes are copied in.
        ASSERT_TRUE(same_tables(*doc, *before)) << c.size;
    }
    // The message gives the actual size and the size the chosen layout expects: 4308004 for a .dt3
    // against 1318004 for 旧30.
    EXPECT_EQ(wrong_size_text(FileLayout::kOld30, kDt3FileSize),
              "大きさが 4308004 バイトで、旧30 の 1318004 バイトと違います");
    EXPECT_EQ(load_screen_file(file("missing"), FileLayout::kDt3, *doc), FileStatus::kCannotOpen);
    // A folder is reported as kCannotOpen, not as a file of the wrong size.
    EXPECT_EQ(load_screen_file(dir.path(), FileLayout::kDt3, *doc), FileStatus::kCannotOpen);
    EXPECT_TRUE(same_tables(*doc, *before));
}

TEST_F(ScreenFileTest, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
    const fs::path pipe = file("pipe.dt3");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The load runs on its own thread, so an open that blocks on the FIFO can be timed out instead
    // of hanging the test.
    auto load = std::async(std::launch::async,
                           [&] { return load_screen_file(pipe, FileLayout::kDt3, *doc); });
    const bool returned = load.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) {  // let the stuck open go, so the test can end
        // A non-blocking write-side open succeeds only while a reader is waiting, which releases
        // an open stuck in the load.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    EXPECT_TRUE(returned) << "the open waited for a writer";
    // Whether it returned at once or was released, opening a FIFO must end as kCannotOpen.
    EXPECT_EQ(load.get(), FileStatus::kCannotOpen);
}

TEST_F(ScreenFileTest, SaveIntoAFolderThatIsAFileFails) {
    write_bytes(file("plain"), {'x'});
    // The parent of the target is a regular file, so no file can be made there.
    EXPECT_NE(save_dt3(file("plain") / "a.dt3", *doc), FileStatus::kOk);
    EXPECT_NE(save_dt3(dir.path(), *doc), FileStatus::kOk) << "a folder is no target";
}

TEST_F(ScreenFileTest, InterruptedSaveKeepsThePreviousFileAndLeavesNoTemporary) {
    fill_random(*doc, 4);
    ASSERT_EQ(save_dt3(file("keep.dt3"), *doc), FileStatus::kOk);
    const std::vector<char> old_bytes = read_bytes(file("keep.dt3"));

    // The disk "fills up" a megabyte into the write: a real short write.
    fill_random(*doc, 5);
    // RLIMIT_FSIZE at 1 MiB makes writes past that point fail; ignoring SIGXFSZ turns them into an
    // EFBIG error instead of killing the process.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const FileStatus status = save_dt3(file("keep.dt3"), *doc);
    // The limit and the handler are restored right after the save and before any assertion, so
    // later writes in the test run are not cut short.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(status, FileStatus::kWriteFailed);
    // The old file must be untouched, so the new content may only replace it once it has been
    // written in full.
    EXPECT_EQ(read_bytes(file("keep.dt3")), old_bytes);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++entries;
    // One entry means no temporary file and no .bak, since the failed save replaced nothing.
    EXPECT_EQ(entries, 1) << "the temporary file is removed";
}

TEST_F(ScreenFileTest, SaveThroughALinkReplacesTheLinkedFileAndKeepsItsMode) {
    ASSERT_EQ(save_dt3(file("real.dt3"), *doc), FileStatus::kOk);
    // Mode 0600 on the target shows whether the replacing save copies the linked file's mode to
    // the new file.
    fs::permissions(file("real.dt3"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(file("real.dt3"), file("link.dt3"));
    doc->current_page = 9;
    ASSERT_EQ(save_dt3(file("link.dt3"), *doc), FileStatus::kOk);
    EXPECT_TRUE(fs::is_symlink(file("link.dt3")));
    // Byte 1548000 is the low byte of the stored page, so 9 there shows the new content reached
    // the link's target.
    EXPECT_EQ(read_bytes(file("real.dt3"))[1'548'000], 9);
    EXPECT_EQ(fs::status(file("real.dt3")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ScreenFileTest, SaveThroughADanglingLinkMakesItsTarget) {
    // A link to a file not made yet, through a second link, relative to its folder.
    fs::create_directory(file("sub"));
    // Link targets are relative and resolve from the link's own folder, so the chain runs
    // link.dt3, middle.dt3, then sub/new.dt3.
    fs::create_symlink("sub/new.dt3", file("middle.dt3"));
    fs::create_symlink("middle.dt3", file("link.dt3"));
    doc->current_page = 7;
    ASSERT_EQ(save_dt3(file("link.dt3"), *doc), FileStatus::kOk);
    EXPECT_TRUE(fs::is_symlink(file("link.dt3")));
    EXPECT_TRUE(fs::is_symlink(file("middle.dt3")));
    // The save must create the file at the end of the chain and leave both links in place.
    ASSERT_TRUE(fs::is_regular_file(file("sub/new.dt3")));
    EXPECT_EQ(read_bytes(file("sub/new.dt3"))[1'548'000], 7);
}

// Links that lead round in a circle name no file: the save is refused and
// the links stay, instead of the first being replaced by a plain file.
TEST_F(ScreenFileTest, SaveThroughALinkLoopIsRefusedAndKeepsTheLinks) {
    fs::create_symlink("b.dt3", file("a.dt3"));
    fs::create_symlink("a.dt3", file("b.dt3"));
    // The loop has no final target, so the save must report kCannotOpen rather than write a plain
    // file over a.dt3.
    EXPECT_EQ(save_dt3(file("a.dt3"), *doc), FileStatus::kCannotOpen);
    EXPECT_TRUE(fs::is_symlink(file("a.dt3")));
    EXPECT_TRUE(fs::is_symlink(file("b.dt3")));
}

TEST_F(ScreenFileTest, AReplacingSaveKeepsTheReplacedFileAsBakOneGenerationDeep) {
    ASSERT_EQ(save_dt3(file("s.dt3"), *doc), FileStatus::kOk);
    // The .bak is made only when an existing file is replaced.
    EXPECT_FALSE(fs::exists(file("s.dt3.bak"))) << "a first save replaces nothing";
    const std::vector<char> first = read_bytes(file("s.dt3"));

    fill_random(*doc, 6);
    ASSERT_EQ(save_dt3(file("s.dt3"), *doc), FileStatus::kOk);
    const std::vector<char> second = read_bytes(file("s.dt3"));
    EXPECT_EQ(read_bytes(file("s.dt3.bak")), first);

    fill_random(*doc, 7);
    ASSERT_EQ(save_dt3(file("s.dt3"), *doc), FileStatus::kOk);
    // The third save's .bak holds the second content, so the first is gone: the backup is one
    // generation deep.
    EXPECT_EQ(read_bytes(file("s.dt3.bak")), second);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // No temporary file or older backup is left beside the two.
    EXPECT_EQ(names, (std::vector<std::string>{"s.dt3", "s.dt3.bak"}));
}

TEST_F(ScreenFileTest, AFolderThatTakesNoNewFileStillGetsItsSaveInPlace) {
    ASSERT_EQ(save_dt3(file("kept.dt3"), *doc), FileStatus::kOk);
    // The file is 4096 bytes longer than a .dt3, so a save in place must also cut it down to size.
    write_bytes(file("longer.dt3"), std::vector<char>(kDt3FileSize + 4096, 'L'));
    for (const char* name : {"kept.dt3", "longer.dt3"})
        fs::permissions(file(name), fs::perms(0666));
    fill_random(*doc, 8);

    // In a read-only folder no temporary file can be made: existing files must be overwritten in
    // place, and a new name must fail with kCannotOpen.
    const bool saved = run_with_read_only_folder(dir.path(), [&] {
        return save_dt3(file("kept.dt3"), *doc) == FileStatus::kOk &&
               save_dt3(file("longer.dt3"), *doc) == FileStatus::kOk &&
               save_dt3(file("new.dt3"), *doc) == FileStatus::kCannotOpen;
    });
    EXPECT_TRUE(saved);
    for (const char* name : {"kept.dt3", "longer.dt3"}) {
        auto back = make_screen_document();
        ASSERT_EQ(load_screen_file(file(name), FileLayout::kDt3, *back), FileStatus::kOk) << name;
        EXPECT_TRUE(same_tables(*back, *doc)) << name;
        // The longer file must end at exactly kDt3FileSize, with none of its trailing 'L' bytes
        // left.
        EXPECT_EQ(fs::file_size(file(name)), kDt3FileSize) << name;
    }
    EXPECT_FALSE(fs::exists(file("new.dt3")));
}

// The names in a folder, sorted: what a save left behind.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ScreenFileTest, AnInPlaceSaveCutShortPutsTheOldContentBack) {
    // 300000 bytes is much shorter than the 4308004 to be written, so the in-place write has
    // already gone past the old length when it stops at 1 MiB.
    const std::vector<char> old_bytes(300'000, 'o');
    write_bytes(file("short.dt3"), old_bytes);
    fs::permissions(file("short.dt3"), fs::perms(0666));
    fill_random(*doc, 10);

    // A read-only folder, and the file may not grow past a megabyte: the
    // in-place write stops a megabyte into the 4 MB file.
    const bool failed_cleanly = run_with_read_only_folder(dir.path(), [&] {
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 1 << 20;
        setrlimit(RLIMIT_FSIZE, &small);
        const FileStatus status = save_dt3(file("short.dt3"), *doc);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old_handler);
        return status == FileStatus::kWriteFailed;
    });
    EXPECT_TRUE(failed_cleanly);
    // Both the old content and the old length must return exactly, with no new bytes left in the
    // file.
    EXPECT_TRUE(read_bytes(file("short.dt3")) == old_bytes) << "no mix of old and new";
}

TEST_F(ScreenFileTest, AFullDiskFailsTheSaveAndLeavesTheFileAsItWas) {
    fill_random(*doc, 11);
    // In a tmpfs of its own: once with no file entry left, once (in a
    // read-only folder, where the file is written in place) with too little
    // room for the longer content.
    const auto complaint = run_in_own_namespace(dir.path().string(), "size=8m,nr_inodes=64", [&] {
        const fs::path full = file("full.dt3");
        if (save_dt3(full, *doc) != FileStatus::kOk) return std::string("no first save");
        const std::vector<char> first = read_bytes(full);
        int made = 0;
        // Empty files are created until open fails, using up the entries; the failure must be
        // ENOSPC, or the tmpfs limit was not what stopped it.
        for (;; ++made) {
            const fs::path filler = dir.path() / ("filler" + std::to_string(made));
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) break;
            ::close(fd);
        }
        if (errno != ENOSPC) return std::string("the entries did not run out");
        auto changed = copy_of(*doc);
        fill_random(*changed, 12);
        // With no entry left for a temporary file the save must report kWriteFailed, leave the
        // file as it was and make no .bak.
        if (save_dt3(full, *changed) != FileStatus::kWriteFailed)
            return std::string("a save with no room for a new file was not a write failure");
        if (read_bytes(full) != first) return std::string("the full disk's file was changed");
        if (fs::exists(backup_path(full))) return std::string("a .bak of a failed save");

        // The fillers and full.dt3 are removed to free the entries for the second case.
        for (int i = 0; i < made; ++i)
            fs::remove(dir.path() / ("filler" + std::to_string(i)));
        fs::remove(full);
        const std::vector<char> small(100'000, 's');
        write_bytes(file("small.dt3"), small);
        // 5 MB of filler in the 8 MB tmpfs leaves about 3 MB, less than the 4308004 bytes a save
        // needs.
        write_bytes(file("filler"), std::vector<char>(5'000'000, 'f'));  // about 3 MB left
        ::chmod(file("small.dt3").c_str(), 0666);
        ::chmod(dir.path().c_str(), 0555);
        if (!drop_capabilities()) return std::string("capabilities kept");
        // The in-place save runs out of room, so it must fail and put the 100000 old bytes back.
        if (save_dt3(file("small.dt3"), *changed) != FileStatus::kWriteFailed)
            return std::string("an in-place save with too little room was not a write failure");
        if (read_bytes(file("small.dt3")) != small)
            return std::string("the in-place save left part of the new content");
        return std::string();
    });
    if (!complaint) GTEST_SKIP() << "no user namespace or tmpfs here";
    EXPECT_EQ(*complaint, "");
}

TEST_F(ScreenFileTest, AFileThatTakesNoHardLinkGetsACopyAsBak) {
    fill_random(*doc, 13);
    ASSERT_EQ(save_dt3(file("s.dt3"), *doc), FileStatus::kOk);
    const std::vector<char> first = read_bytes(file("s.dt3"));
    // Root's set-user-ID file takes no second name from another user, as no
    // file on FAT does; it is readable and writable to everyone.
    fs::permissions(file("s.dt3"), fs::perms(04666));
    // An open folder lets nobody create the temporary file and the .bak next to s.dt3.
    fs::permissions(dir.path(), fs::perms(0777));
    fill_random(*doc, 14);

    // 77 marks a system that does not refuse the hard link with EPERM; -1 comes back when the
    // switch to nobody cannot be made, and both skip the test.
    const int saved = run_as_nobody([&] {
        const fs::path probe = file("probe");
        if (::link(file("s.dt3").c_str(), probe.c_str()) == 0 || errno != EPERM) return 77;
        return save_dt3(file("s.dt3"), *doc) == FileStatus::kOk ? 0 : 1;
    });
    if (saved == -1 || saved == 77) GTEST_SKIP() << "not root, or hard links are not refused";
    EXPECT_EQ(saved, 0);
    // Without a hard link the .bak must still hold the replaced content, made as a copy.
    EXPECT_TRUE(read_bytes(file("s.dt3.bak")) == first) << "the replaced content";
    auto back = make_screen_document();
    ASSERT_EQ(load_screen_file(file("s.dt3"), FileLayout::kDt3, *back), FileStatus::kOk);
    EXPECT_TRUE(same_tables(*back, *doc));
    // The probe link was refused and no temporary file may be left, so only the file and its .bak
    // remain.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"s.dt3", "s.dt3.bak"}));
}

TEST_F(ScreenFileTest, ANameNearTheLengthLimitStillGetsItsSafeSave) {
    // 251 characters plus ".dt3" gives 255; appending ".bak" would pass that limit.
    const std::string name = std::string(251, 'n') + ".dt3";  // 255 characters, the most
    const fs::path path = dir.path() / name;
    ASSERT_EQ(save_dt3(path, *doc), FileStatus::kOk);
    fill_random(*doc, 15);
    // The second save replaces an existing file, the case in which a .bak would be made.
    ASSERT_EQ(save_dt3(path, *doc), FileStatus::kOk);
    auto back = make_screen_document();
    ASSERT_EQ(load_screen_file(path, FileLayout::kDt3, *back), FileStatus::kOk);
    EXPECT_TRUE(same_tables(*back, *doc));
    // NAME.dt3.bak would be too long a name: there is none, and nothing else is left.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{name}));
}

// --- insertion ---

void use_tag_pages(ScreenDocument& doc, int last_page, int32_t type = kTagButton) {
    // Slot 0 of pages 0 to last_page is marked used, so the last used tag page is last_page; -1
    // marks none.
    for (int p = 0; p <= last_page; ++p)
        doc.tag(p, 0).tag_type = type;
}
void use_comments(ScreenDocument& doc, int last, char mark) {
    // Comment k becomes the mark followed by k's last digit, so use_comments(doc, 19, 'd') makes
    // comment 19 read "d9".
    for (int k = 0; k <= last; ++k)
        doc.comments[k] = CommentText{mark, static_cast<char>('0' + k % 10)};
}
void use_picture_pages(ScreenDocument& doc, int last_page) {
    // Slot 50 of pages 0 to last_page holds a text picture, kept apart from the tags to show the
    // two tables are measured on their own.
    for (int p = 0; p <= last_page; ++p)
        doc.picture(p, 50).pic_kind = kPicText;
}

TEST_F(ScreenFileTest, MeasureFindsTheLastUsedPagesAndComment) {
    // An empty document reports -1 for each table.
    EXPECT_EQ(measure_document(*doc).last_tag_page, -1);
    EXPECT_EQ(measure_document(*doc).last_comment, -1);
    EXPECT_EQ(measure_document(*doc).last_picture_page, -1);
    doc->tag(0, 0).tag_type = kTagButton;
    // Pages 1 to 39 are empty, yet page 40 is the last used page: the measure takes the highest
    // used page, not a count of used pages.
    doc->tag(40, 99).tag_type = kTagCharOutput;  // a gap before it counts as used
    doc->picture(99, 0).pic_kind = kPicLine;
    // 2999 is the last index of the comment table.
    doc->comments[2999][0] = 'z';
    const DocumentExtent e = measure_document(*doc);
    EXPECT_EQ(e.last_tag_page, 40);
    EXPECT_EQ(e.last_picture_page, 99);
    EXPECT_EQ(e.last_comment, 2999);
}

TEST_F(ScreenFileTest, InsertionAppendsPagesAndRenumbersComments) {
    use_tag_pages(*doc, 4);
    use_comments(*doc, 19, 'd');
    use_picture_pages(*doc, 1);

    auto added = make_screen_document();
    use_tag_pages(*added, 2, kTagLampRed);
    use_comments(*added, 9, 'a');
    use_picture_pages(*added, 2);
    added->tag(1, 5) = TagRecord{.tag_type = kTagButton, .comment_no = 3};
    added->tag(1, 6) = TagRecord{.tag_type = kTagNumericSet, .comment_no = 0};
    added->tag(1, 7) = TagRecord{.tag_type = kTagB5Input, .comment_no = 3};  // carries none
    added->tag(1, 8) = TagRecord{.tag_type = kTagPblGreen, .comment_no = INT32_MAX};
    added->tag(1, 9) = TagRecord{.tag_type = kTagFree, .comment_no = 3};
    added->current_page = 2;

    // The document uses tag pages 0-4, comments 0-19 and picture pages 0-1; the added one uses tag
    // pages 0-2, comments 0-9 and picture pages 0-2.
    const InsertionResult r = insert_document(*doc, *added);
    ASSERT_TRUE(r.inserted);
    // Each total is the two last indexes plus 2: tag pages 4+2+2 = 8, comments 19+9+2 = 30,
    // picture pages 1+2+2 = 5.
    EXPECT_EQ(r.totals.tag_pages, 4 + 2 + 2);
    EXPECT_EQ(r.totals.comments, 19 + 9 + 2);
    EXPECT_EQ(r.totals.picture_pages, 1 + 2 + 2);

    // Added tag pages start after the document's last used page, so added page p lands on page
    // 5+p.
    for (int p = 5; p <= 7; ++p)
        EXPECT_EQ(+doc->tag(p, 0).tag_type, kTagLampRed) << p;
    EXPECT_EQ(+doc->tag(8, 0).tag_type, kTagFree);
    EXPECT_EQ(+doc->tag(4, 0).tag_type, kTagButton);
    // The shift is the document's last comment plus one, 20: comment 3 becomes 23 and comment 0
    // becomes 20.
    EXPECT_EQ(+doc->tag(6, 5).comment_no, 23) << "comment 3 of the file is now comment 23";
    EXPECT_EQ(+doc->tag(6, 6).comment_no, 20);
    EXPECT_EQ(+doc->tag(6, 7).comment_no, 3) << "numeric tags carry no comment number";
    // INT32_MAX names no text and is left alone instead of being shifted past the int32 range.
    EXPECT_EQ(+doc->tag(6, 8).comment_no, INT32_MAX) << "a number naming no text is kept";
    EXPECT_EQ(+doc->tag(6, 9).comment_no, 3) << "free slots are not renumbered";
    // Comments 0-9 of the added file land on 20-29 behind the document's own.
    EXPECT_EQ(comment_text(*doc, 19), "d9");
    EXPECT_EQ(comment_text(*doc, 20), "a0");
    EXPECT_EQ(comment_text(*doc, 29), "a9");
    EXPECT_EQ(comment_text(*doc, 30), "");
    for (int p = 0; p <= 4; ++p)
        EXPECT_EQ(+doc->picture(p, 50).pic_kind, kPicText) << "pictures count on their own";
    EXPECT_EQ(+doc->picture(5, 50).pic_kind, kPicFree);
    // The document keeps its own page, 0 here, and the added file's page 2 is not taken over.
    EXPECT_EQ(doc->current_page, 0) << "the inserted file's page is not used";
}

TEST_F(ScreenFileTest, InsertionIntoAnEmptyDocumentStartsAtPageZero) {
    auto added = make_screen_document();
    added->tag(2, 1) = TagRecord{.tag_type = kTagLampGreen, .comment_no = 7};
    added->picture(3, 3).pic_kind = kPicBox;
    added->comments[7][0] = 'q';
    const InsertionResult r = insert_document(*doc, *added);
    ASSERT_TRUE(r.inserted);
    // With nothing used the last indexes are -1, so pages and comment numbers shift by 0 and go in
    // unchanged.
    EXPECT_EQ(+doc->tag(2, 1).comment_no, 7) << "shift 0";
    EXPECT_EQ(+doc->picture(3, 3).pic_kind, kPicBox);
    EXPECT_EQ(doc->comments[7][0], 'q');
    // With a shift of 0 the tag table must end up byte for byte the added one.
    EXPECT_TRUE(std::memcmp(doc->tags.data(), added->tags.data(), doc->tags.bytes()) == 0);
}

TEST_F(ScreenFileTest, InsertionRefusedWhenATotalReachesTheTableSize) {
    struct Case {
        int doc_page, added_page, doc_comment, added_comment;
        bool fits;
    };
    // Insertion fits only while each total stays below the table size: 49+49+2 = 100 tag pages and
    // 1499+1499+2 = 3000 comments are refused, while 99 and 2999 fit; the last case adds 98 pages
    // to none and 2998 comments to nothing.
    for (const Case c : {Case{49, 49, 0, 0, false}, Case{48, 49, 0, 0, true},
                         Case{49, 48, 0, 0, true}, Case{0, 0, 1499, 1499, false},
                         Case{0, 0, 1498, 1499, true}, Case{-1, 98, 2998, -1, true}}) {
        auto base = make_screen_document();
        auto added = make_screen_document();
        use_tag_pages(*base, c.doc_page);
        use_tag_pages(*added, c.added_page);
        use_comments(*base, c.doc_comment, 'b');
        use_comments(*added, c.added_comment, 'a');
        const auto before = copy_of(*base);
        const InsertionResult r = insert_document(*base, *added);
        EXPECT_EQ(r.inserted, c.fits) << c.doc_page << "+" << c.added_page;
        // The totals are reported even when the insertion is refused.
        EXPECT_EQ(r.totals.tag_pages, c.doc_page + c.added_page + 2);
        EXPECT_EQ(r.totals.comments, c.doc_comment + c.added_comment + 2);
        // Neither document has a picture, so the total is -1 + -1 + 2 = 0.
        EXPECT_EQ(r.totals.picture_pages, 0) << "no pictures: -1 and -1, plus 2";
        if (!c.fits) {
            EXPECT_TRUE(same_tables(*base, *before)) << "nothing is inserted";
        } else {
            // The added page added_page lands on doc_page + 1 + added_page, right after the
            // document's last used page.
            EXPECT_EQ(+base->tag(c.doc_page + 1 + c.added_page, 0).tag_type, kTagButton);
        }
    }
}

}  // namespace
}  // namespace kestrel
