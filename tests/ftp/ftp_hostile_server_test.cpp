// The FTP client against a server that misbehaves on purpose: it drips its
// bytes, tells a wrong size, lists without end or lists names no terminal
// should see raw.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "ftp/ftp_client.h"
#include "tests_common/hostile_ftp_server.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// Logs in to whichever host the hostile server reports, with the same log-in and password as the
// dialog's defaults.
FtpAccount account(const HostileFtpServer& server) {
    return {.host = server.host(), .user = "MELSEC", .password = "QTRVXK"};
}

// A default-constructed directory_iterator is the end iterator, so the two compare equal only when
// the directory has no entries at all.
bool empty_folder(const fs::path& dir) {
    return fs::directory_iterator(dir) == fs::directory_iterator();
}

// Each row starts a fresh server in its own mode, so nothing carries from one row to the next; the
// honest row must deliver all 10240 bytes.
TEST(FtpHostileServer, ADownloadOfAnotherSizeThanToldFailsAndLeavesNoFile) {
    struct Row {
        const char* mode;
        const char* reason;  // empty: the download succeeds
    } rows[] = {
        {"honest", ""},
        {"short-size", "10240 bytes arrived, but the server gave the size as 10230"},
        {"negative-size", "the server gave the size as \"-5\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        HostileFtpServer server(row.mode);
        ASSERT_TRUE(server.started());
        TempDir local;
        FtpClient client;
        ASSERT_TRUE(client.connect(account(server)).ok());
        const FtpResult r = client.download("MAIN1.QPG", local.path() / "MAIN1.QPG");
        // An empty reason marks the row that must succeed; continue skips the failure checks that
        // follow.
        if (*row.reason == 0) {
            ASSERT_TRUE(r.ok()) << r.reason;
            EXPECT_EQ(fs::file_size(local.path() / "MAIN1.QPG"), 10240u);
            continue;
        }
        // A mismatch must be reported as a remote error that quotes the sizes, and must leave
        // nothing in the folder: no partial file under the target name or any other.
        EXPECT_EQ(r.error, FtpError::kRemote);
        EXPECT_NE(r.reason.find(row.reason), std::string::npos) << r.reason;
        EXPECT_TRUE(empty_folder(local.path()));
    }
}

// At 2 bytes a second the drip server stays far under the 1024 bytes/s floor, which comes from the
// FtpTimeouts defaults; shortening the window to 1500 ms makes the client give up within seconds.
TEST(FtpHostileServer, ATransferUnderTheRateFloorIsGivenUp) {
    HostileFtpServer server("drip");  // 2 bytes a second
    ASSERT_TRUE(server.started());
    TempDir local;
    FtpTimeouts timeouts;
    timeouts.rate_window = std::chrono::milliseconds(1500);
    FtpClient client(timeouts);
    ASSERT_TRUE(client.connect(account(server)).ok());
    const FtpResult got = client.download("MAIN1.QPG", local.path() / "MAIN1.QPG");
    EXPECT_EQ(got.error, FtpError::kRemote);
    EXPECT_EQ(got.reason, "slower than 1024 bytes/s for 1500 ms: given up");
    EXPECT_TRUE(empty_folder(local.path()));
    // The session goes on: a listing from the same server is given up the same way.
    const FtpListing listed = client.list();
    EXPECT_EQ(listed.result.reason, "slower than 1024 bytes/s for 1500 ms: given up");
}

// 300000 names is three times the 100000-name cap, and names stays empty: nothing read before the
// cap is handed back.
TEST(FtpHostileServer, AListingBeyondItsCapFails) {
    HostileFtpServer server("long-list");  // 300000 names
    ASSERT_TRUE(server.started());
    FtpClient client;
    ASSERT_TRUE(client.connect(account(server)).ok());
    const FtpListing listing = client.list();
    EXPECT_EQ(listing.result.error, FtpError::kRemote);
    EXPECT_EQ(listing.result.reason, "the listing is longer than 100000 names or 16 MB: not read");
    EXPECT_TRUE(listing.names.empty());
}

// listing.names holds the raw bytes, including the NUL inside one name; only printable_name
// escapes them, and it doubles a backslash so that a real backslash cannot be mistaken for the
// start of an escape.
TEST(FtpHostileServer, NamesAreKeptAsSentAndShownEscaped) {
    HostileFtpServer server("odd-names");
    ASSERT_TRUE(server.started());
    FtpClient client;
    ASSERT_TRUE(client.connect(account(server)).ok());
    const FtpListing listing = client.list();
    ASSERT_TRUE(listing.result.ok()) << listing.result.reason;
    std::vector<std::string> shown;
    for (const std::string& name : listing.names)
        shown.push_back(printable_name(name));
    const std::vector<std::string> expected = {
        "\\x1B[31mred\\x1B[0m.QPG", "back\\\\slash.QPG", "bad\\xFF\\xFE.QPG",
        "lone\\x0Dcr.QPG",          "nul\\x00cut.QPG",   "plain.QPG",
    };
    EXPECT_EQ(shown, expected);
}

// Well-formed UTF-8 passes through; every byte of a C1 control, an overlong form, a surrogate, a
// cut-short sequence, DEL or a tab becomes its own \x escape in uppercase hex.
TEST(FtpHostileServer, PrintableNamesKeepUtf8AndEscapeTheRest) {
    struct Row {
        std::string name;
        std::string shown;
    } rows[] = {
        {"MAIN1.QPG", "MAIN1.QPG"},
        {"\xE3\x83\x97\xE3\x83\xAD.QPG", "\xE3\x83\x97\xE3\x83\xAD.QPG"},  // Japanese kept
        {"\xC2\x9B"
         "31m",
         "\\xC2\\x9B31m"},                    // C1 control (CSI)
        {"\xC0\xAF", "\\xC0\\xAF"},           // overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
        {"\xE3\x83", "\\xE3\\x83"},           // cut short
        {"\x7F\t", "\\x7F\\x09"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(printable_name(r.name), r.shown) << r.shown;
}

}  // namespace
}  // namespace kestrel
