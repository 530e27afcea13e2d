#include "shell/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <climits>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "runtime/trend_model.h"
#include "tests_common/file_text.h"
#include "tests_common/read_only_folder.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

void write_all(const std::filesystem::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
}

TEST(Settings, DefaultsWithoutAFileAndAllKeysWrittenOnSave) {
    TempDir dir;
    const Settings s = load_settings(dir.path());
    EXPECT_EQ(s.start_page, 0);
    EXPECT_EQ(s.plc_port, 1050);
    EXPECT_EQ(s.ascii_code, 0);
    EXPECT_EQ(s.connection_mode, 0);
    EXPECT_EQ(s.com_port, 3);
    EXPECT_EQ(s.refresh_ms_lan, 100);
    EXPECT_EQ(s.refresh_ms_serial, 500);
    EXPECT_EQ(s.write_mode, 0);
    EXPECT_EQ(s.plc_ip1, 192);
    EXPECT_EQ(s.plc_ip2, 168);
    EXPECT_EQ(s.plc_ip3, 3);
    EXPECT_EQ(s.plc_ip4, 39);
    ASSERT_TRUE(save_settings(s));
    const std::string text = read_file(dir.path() / "Kestrel.ini");
    EXPECT_EQ(text.rfind("[Setting]\r\n", 0), 0u) << text;
    for (const auto& k : kSettingKeys)
        EXPECT_NE(text.find(std::string(k.key) + "="), std::string::npos);
    EXPECT_EQ(load_settings(dir.path()), s);
}

TEST(Settings, SaveKeepsOtherSectionsKeysAndLines) {
    TempDir dir;
    write_all(dir.path() / "Kestrel.ini",
              "; my notes\r\n[Other]\r\nport_no=7\r\n\r\n[Setting]\r\nport_no=2000\r\n"
              "extra=keep me\r\n\r\n[Tail]\r\nx=1\r\n");
    Settings s = load_settings(dir.path());
    EXPECT_EQ(s.plc_port, 2000) << "only the Setting section counts";
    s.plc_port = 3000;
    s.write_mode = 1;
    ASSERT_TRUE(save_settings(s));
    const std::string text = read_file(dir.path() / "Kestrel.ini");
    EXPECT_NE(text.find("; my notes"), std::string::npos);
    EXPECT_NE(text.find("[Other]\r\nport_no=7"), std::string::npos);
    EXPECT_NE(text.find("port_no=3000"), std::string::npos);
    EXPECT_NE(text.find("extra=keep me"), std::string::npos);
    EXPECT_NE(text.find("[Tail]\r\nx=1"), std::string::npos);
    // New keys go into the Setting section, before the next section.
    EXPECT_LT(text.find("debris_write_mode=1"), text.find("[Tail]"));
    EXPECT_EQ(load_settings(dir.path()), s);
}

// The FTP dialog's names live in a section of their own: written once there
// are any, read back, every other line of the file kept; no password key.
TEST(Settings, FtpNamesAreKeptInTheirOwnSection) {
    TempDir dir;
    write_all(dir.path() / "Kestrel.ini", "[Setting]\r\nport_no=2000\r\n\r\n[Tail]\r\nx=1\r\n");
    Settings s = load_settings(dir.path());
    EXPECT_TRUE(s.ftp_host.empty());
    ASSERT_TRUE(save_settings(s));
    EXPECT_EQ(read_file(dir.path() / "Kestrel.ini").find("[FTP]"), std::string::npos)
        << "no names, no section";

    s.ftp_host = "127.0.0.1:2121";
    s.ftp_directory = "PROG";
    s.ftp_file = "UP1.QPG";
    ASSERT_TRUE(save_settings(s));
    const std::string text = read_file(dir.path() / "Kestrel.ini");
    EXPECT_NE(text.find("[Tail]\r\nx=1\r\n[FTP]\r\nhost=127.0.0.1:2121\r\ndirectory=PROG\r\n"
                        "file=UP1.QPG\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("password"), std::string::npos);
    EXPECT_EQ(load_settings(dir.path()), s);

    // A changed name replaces its line; the others keep theirs as written.
    write_all(dir.path() / "Kestrel.ini",
              "[FTP]\nfile = MAIN1.QPG\n; a note\nhost=127.0.0.1:2121\n[Setting]\nport_no=2000\n");
    s = load_settings(dir.path());
    EXPECT_EQ(s.ftp_file, "MAIN1.QPG");
    EXPECT_EQ(s.ftp_host, "127.0.0.1:2121");
    s.ftp_host = "127.0.0.1";
    ASSERT_TRUE(save_settings(s));
    EXPECT_EQ(
        read_file(dir.path() / "Kestrel.ini")
            .rfind("[FTP]\nfile = MAIN1.QPG\n; a note\nhost=127.0.0.1\n[Setting]\nport_no=2000\n",
                   0),
        0u)
        << read_file(dir.path() / "Kestrel.ini");
    EXPECT_EQ(load_settings(dir.path()), s);
}

TEST(Settings, ValuesReadLikeThePlatformReader) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"42", 42},
        {"-17", -17},
        {"+5", 5},
        {"  12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        // Beyond 32 bits: the nearest end, never a wrapped value that looks right.
        {"4294982346", 2147483647},
        {"4294967297", 2147483647},
        {"2147483648", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_profile_int(c.text), c.value) << c.text;

    TempDir dir;
    write_all(dir.path() / "Kestrel.ini",
              "[setting]\nstate_draw_no = -3\nport_no=abc\nip_no4=\ndraw_time_rs=  \n");
    Settings s = load_settings(dir.path());
    EXPECT_EQ(s.start_page, -3) << "a negative value keeps its sign";
    EXPECT_EQ(s.plc_port, 0);
    // A key with nothing after the '=' reads as missing: its default, not 0.
    EXPECT_EQ(s.plc_ip4, 39);
    EXPECT_EQ(s.refresh_ms_serial, 500);
    ASSERT_TRUE(save_settings(s));
    EXPECT_EQ(load_settings(dir.path()), s);
}

// Files as editors on other systems leave them. Each is read right, and the
// save of unchanged settings keeps every line as it was, ending included; the
// keys it lacks follow.
TEST(SettingsFile, OddFilesAreReadRightAndTheirLinesKept) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<int32_t Settings::*, int32_t>> read;
    } cases[] = {
        {"a UTF-8 byte-order mark",
         "\xEF\xBB\xBF[Setting]\r\nip_no1=127\r\nport_no=5001\r\n",
         {{&Settings::plc_ip1, 127}, {&Settings::plc_port, 5001}}},
        {"numbers beyond 32 bits",
         "[Setting]\nport_no=4294982346\nip_no1=4294967297\nstate_draw_no=-99999999999\n",
         {{&Settings::plc_port, INT32_MAX},
          {&Settings::plc_ip1, INT32_MAX},
          {&Settings::start_page, INT32_MIN}}},
        {"lone CRs and mixed endings",
         "; notes\r[Setting]\rport_no=2000\rdraw_time_lan=200\nip_no4=9\r\n",
         {{&Settings::plc_port, 2000}, {&Settings::refresh_ms_lan, 200}, {&Settings::plc_ip4, 9}}},
        {"blanks and text a save would not write",
         "[Setting]\nport_no = 0002000 ; bench\ndraw_time_rs=\n",
         {{&Settings::plc_port, 2000}, {&Settings::refresh_ms_serial, 500}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto ini = dir.path() / "Kestrel.ini";
        write_all(ini, c.text);
        const Settings s = load_settings(dir.path());
        for (const auto& [field, value] : c.read)
            EXPECT_EQ(s.*field, value);
        ASSERT_TRUE(save_settings(s));
        const std::string saved = read_file(ini);
        EXPECT_EQ(saved.substr(0, c.text.size()), c.text);
        EXPECT_EQ(saved.find("[Setting]"), saved.rfind("[Setting]")) << "one section";
        EXPECT_EQ(load_settings(dir.path()), s);
    }
}

TEST(SettingsFile, AChangedValueKeepsTheEndingOfItsLine) {
    TempDir dir;
    const auto ini = dir.path() / "Kestrel.ini";
    write_all(ini, "[Setting]\rport_no=4294967297\rip_no1=10\n[Tail]\r\nx=1");
    Settings s = load_settings(dir.path());
    s.plc_port = 5001;
    ASSERT_TRUE(save_settings(s));
    const std::string saved = read_file(ini);
    EXPECT_EQ(saved.substr(0, 33), "[Setting]\rport_no=5001\rip_no1=10\n") << saved;
    EXPECT_EQ(saved.substr(saved.size() - 11), "[Tail]\r\nx=1") << "the last line as it was";
    EXPECT_EQ(load_settings(dir.path()), s);
}

TEST(Settings, OutOfRangeValuesAreClampedWhereTheyAreUsed) {
    Settings s;
    EXPECT_EQ(clamp_start_page(150), 99);
    EXPECT_EQ(clamp_start_page(-1), 0);
    // The interval of the line in use, clamped into 10 ms .. 1 h.
    const struct {
        int32_t mode, lan, rs, interval;
    } intervals[] = {
        {0, 0, 500, 10},
        {0, -5, 500, 10},
        {0, 11, 500, 11},
        {0, 3'600'001, 5, 3'600'000},
        {1, 500, -100, 10},
        {1, 500, 250, 250},
        {1, 500, INT32_MAX, 3'600'000},
    };
    for (const auto& c : intervals) {
        s.connection_mode = c.mode;
        s.refresh_ms_lan = c.lan;
        s.refresh_ms_serial = c.rs;
        EXPECT_EQ(refresh_interval_ms(s), c.interval) << c.mode << " " << c.lan << " " << c.rs;
    }
    // Address parts and ports are refused by the TCP transport's connect (plc tests).
    EXPECT_FALSE(com_port_valid(0));
    EXPECT_FALSE(com_port_valid(256));
    EXPECT_TRUE(com_port_valid(255));
}

TEST(Settings, UnwritableFileIsNotAnError) {
    Settings s;
    s.start_directory = "/nonexistent/dir/for/kestrel";
    EXPECT_FALSE(save_settings(s));
}

TEST(Settings, WithoutAStartDirectoryNothingIsWritten) {
    TempDir dir;
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const bool saved = save_settings(Settings{});
    std::filesystem::current_path(old);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Kestrel.ini"))
        << "not into whatever folder is current";
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

TEST(SettingsSave, ReplacesTheFileWholeAndLeavesWhatItCannotReadAlone) {
    TempDir dir;
    const auto ini = dir.path() / "Kestrel.ini";
    std::ofstream(ini, std::ios::binary) << "[Other]\r\nkeep=1\r\n";
    Settings s = load_settings(dir.path());
    ASSERT_TRUE(save_settings(s));
    // Nothing is left beside it: the new content went through a file that took its place.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);

    // A named pipe in its place neither blocks the start nor is replaced.
    std::filesystem::remove(ini);
    ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    s = load_settings(dir.path());
    EXPECT_EQ(s.plc_port, 1050);
    EXPECT_FALSE(save_settings(s));
    EXPECT_TRUE(std::filesystem::is_fifo(ini));
}

TEST(SettingsSave, AFolderThatTakesNoNewFileHasItsFileWrittenInPlace) {
    TempDir dir;
    const auto ini = dir.path() / "Kestrel.ini";
    // A long value makes the new content shorter than the old one.
    Settings s = load_settings(dir.path());
    ASSERT_TRUE(save_settings(s));
    std::string text = read_file(ini);
    text.replace(text.find("port_no=1050"), 12, "port_no=" + std::string(300, '0') + "1050");
    write_all(ini, "[Other]\r\nkeep=1\r\n" + text);
    std::filesystem::permissions(ini, std::filesystem::perms(0666));

    s.plc_port = 5001;
    EXPECT_TRUE(run_with_read_only_folder(dir.path(), [&] { return save_settings(s); }));
    EXPECT_EQ(load_settings(dir.path()), s);
    text = read_file(ini);
    EXPECT_NE(text.find("keep=1"), std::string::npos);
    EXPECT_EQ(text.find("000"), std::string::npos) << "no old bytes left at the end";
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// A section another part keeps for itself: its keys are replaced whole, and
// every other line of the file, its own comments among them, stays as it was.
TEST(SettingsSection, ReplacesOnlyItsKeysAndSurvivesTheSettingsSave) {
    TempDir dir;
    const std::string before =
        "; notes\n[Setting]\r\nport_no=2000\r\n[trend]\n; my traces\ntrace1=D1\ntrace2=D2\n"
        "trace1=ignored\n\n[Tail]\r\nx=1";
    write_all(dir.path() / "Kestrel.ini", before);
    Settings s = load_settings(dir.path());
    EXPECT_EQ(load_section(s, "Trend"), (IniKeys{{"trace1", "D1"}, {"trace2", "D2"}}));
    ASSERT_TRUE(save_section(s, "Trend", {{"interval", "50"}, {"trace1", "M5"}}));
    EXPECT_EQ(read_file(dir.path() / "Kestrel.ini"),
              "; notes\n[Setting]\r\nport_no=2000\r\n[trend]\ninterval=50\r\ntrace1=M5\r\n"
              "; my traces\n\n[Tail]\r\nx=1");
    s.plc_port = 3000;
    ASSERT_TRUE(save_settings(s));
    EXPECT_EQ(load_section(s, "Trend"), (IniKeys{{"interval", "50"}, {"trace1", "M5"}}));

    // A file without the section gets it at the end; no folder, no file.
    TempDir other;
    write_all(other.path() / "Kestrel.ini", "[Setting]\r\nport_no=1");
    ASSERT_TRUE(save_section(load_settings(other.path()), "Trend", {{"interval", "10"}}));
    EXPECT_EQ(read_file(other.path() / "Kestrel.ini"),
              "[Setting]\r\nport_no=1\r\n[Trend]\r\ninterval=10\r\n");
    EXPECT_FALSE(save_section(Settings{}, "Trend", {{"interval", "10"}}));
    EXPECT_TRUE(load_section(Settings{}, "Trend").empty());
}

// The trend's keys read as every other key of the file does, whatever their
// case: a file edited by hand keeps its traces and its interval.
TEST(SettingsSection, TrendKeysReadWhateverTheirCase) {
    const char* const spellings[][3] = {
        {"interval", "clock_axis", "trace1"},
        {"Interval", "Clock_Axis", "Trace1"},
        {"INTERVAL", "CLOCK_AXIS", "TRACE1"},
        {"iNtErVaL", "clock_AXIS", "tRaCe1"},
    };
    for (const auto& keys : spellings) {
        SCOPED_TRACE(keys[0]);
        TempDir dir;
        write_all(dir.path() / "Kestrel.ini", std::string("[TREND]\r\n") + keys[0] + "=250\r\n" +
                                                  keys[1] + "=1\r\n" + keys[2] +
                                                  "=D100,word,signed,#FF0000,auto\r\n");
        const TrendSet set =
            trend_set_from_keys(load_section(load_settings(dir.path()), "Trend"), 100);
        EXPECT_EQ(set.interval_ms, 250);
        EXPECT_TRUE(set.clock_axis);
        ASSERT_EQ(set.traces.size(), 1u);
        EXPECT_EQ(set.traces[0].colour, 0xFF0000u);
    }
}

}  // namespace
}  // namespace kestrel
