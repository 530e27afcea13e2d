// The FTP client against a real FTP server (pyftpdlib) on 127.0.0.1.
#include "ftp/ftp_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <thread>

#include "tests_common/file_text.h"
#include "tests_common/freezing_ftp_server.h"
#include "tests_common/ftp_server.h"
#include "tests_common/temp_dir.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// Seeded with the size, so the same size gives the same bytes on every run. The bytes are filled 8
// at a time, and the last copy is cut to what remains: a size of 20 gives copies of 8, 8 and 4
// bytes.
std::string random_bytes(std::size_t size) {
    std::mt19937_64 rng(size);
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at < size; at += 8) {
        const std::uint64_t word = rng();
        std::memcpy(bytes.data() + at, &word, std::min<std::size_t>(8, size - at));
    }
    return bytes;
}

// Binary mode, so the bytes reach the file unchanged on any platform.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every name in a folder, hidden ones too: a download must leave nothing behind.
std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// The log-in the test servers accept, with an optional directory to change to after logging in.
FtpAccount account(const FtpServer& server, std::string directory = "") {
    return {.host = server.host(),
            .user = "MELSEC",
            .password = "QTRVXK",
            .directory = std::move(directory)};
}

// A failed log-in gives kConnect and a bad directory gives kDirectory, so a caller can tell the
// two apart.
TEST(FtpClient, LogInAndDirectoryFailuresStayApart) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    fs::create_directories(server.home() / "PROG" / "SUB");
    write_file(server.home() / "TOP.QPG", "top");
    write_file(server.home() / "PROG" / "SUB" / "DEEP.QPG", "deep");
    int closed_port;
    {
        FtpServer gone;
        closed_port = gone.port();
    }
    struct Case {
        const char* what;
        std::string host, user, password, directory;
        FtpError error;
        std::vector<std::string> names;  // listed after a successful connect
    };
    const std::string host = server.host();
    const std::vector<Case> cases = {
        {"log-in directory", host, "MELSEC", "QTRVXK", "", FtpError::kNone, {"PROG", "TOP.QPG"}},
        {"nested directory", host, "MELSEC", "QTRVXK", "PROG/SUB", FtpError::kNone, {"DEEP.QPG"}},
        {"absolute directory", host, "MELSEC", "QTRVXK", "/PROG", FtpError::kNone, {"SUB"}},
        {"wrong password", host, "MELSEC", "WRONG", "", FtpError::kConnect, {}},
        {"unknown user", host, "NOBODY", "QTRVXK", "", FtpError::kConnect, {}},
        {"missing directory", host, "MELSEC", "QTRVXK", "NONE", FtpError::kDirectory, {}},
        {"a file as directory", host, "MELSEC", "QTRVXK", "TOP.QPG", FtpError::kDirectory, {}},
        {"nobody listening",
         "127.0.0.1:" + std::to_string(closed_port),
         "MELSEC",
         "QTRVXK",
         "",
         FtpError::kConnect,
         {}},
        {"not a host name", "127.0.0.1/x", "MELSEC", "QTRVXK", "", FtpError::kConnect, {}},
        {"port out of range", "127.0.0.1:70000", "MELSEC", "QTRVXK", "", FtpError::kConnect, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpClient client;
        const FtpResult r = client.connect(
            {.host = c.host, .user = c.user, .password = c.password, .directory = c.directory});
        EXPECT_EQ(r.error, c.error) << r.reason;
        // connected() must agree with the result in every case, failed ones included.
        EXPECT_EQ(client.connected(), r.ok());
        if (!r.ok()) {
            EXPECT_FALSE(r.reason.empty());
            // The failure reason must not carry the password.
            EXPECT_EQ(r.reason.find("QTRVXK"), std::string::npos);
            // After a failed connect the client is not connected, so a listing reports
            // kNotConnected instead of trying the server.
            EXPECT_EQ(client.list().result.error, FtpError::kNotConnected);
            continue;
        }
        // The names are compared in order and hold only what the directory itself contains.
        EXPECT_EQ(client.list().names, c.names);
    }
}

TEST(FtpClient, TwentyMegabytesUpListedDownAndDeletedUnchanged) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    TempDir local;
    const std::string bytes = random_bytes(20 * 1024 * 1024);
    write_file(local.path() / "up.bin", bytes);
    fs::create_directory(server.home() / "PROG");

    FtpClient client;
    ASSERT_TRUE(client.connect(account(server, "PROG")).ok());
    std::int64_t up_done = 0, up_total = 0;
    // The hook keeps only the last progress values, which must reach the full size once the
    // transfer ends.
    const FtpTransferHooks up{[&](std::int64_t d, std::int64_t t) { up_done = d, up_total = t; }};
    ASSERT_TRUE(client.upload(local.path() / "up.bin", "MAIN1.QPG", up).ok());
    EXPECT_EQ(up_done, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(up_total, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(read_file(server.home() / "PROG" / "MAIN1.QPG"), bytes);
    EXPECT_EQ(client.list().names, std::vector<std::string>{"MAIN1.QPG"});

    std::int64_t down_done = 0, down_total = 0;
    const FtpTransferHooks down{
        [&](std::int64_t d, std::int64_t t) { down_done = d, down_total = t; }};
    const FtpResult got = client.download("MAIN1.QPG", local.path() / "down.bin", down);
    ASSERT_TRUE(got.ok()) << got.reason;
    // Compared with EXPECT_TRUE, so a mismatch does not print two 20 MB strings.
    EXPECT_TRUE(read_file(local.path() / "down.bin") == bytes);
    EXPECT_EQ(down_done, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(down_total, static_cast<std::int64_t>(bytes.size()));
    // Only the two files remain; the download leaves no other file in the folder, hidden ones
    // included.
    EXPECT_EQ(entries(local.path()), (std::set<std::string>{"up.bin", "down.bin"}));

    EXPECT_TRUE(client.remove("MAIN1.QPG").ok());
    EXPECT_FALSE(fs::exists(server.home() / "PROG" / "MAIN1.QPG"));
    const FtpListing empty = client.list();
    EXPECT_TRUE(empty.result.ok());
    EXPECT_TRUE(empty.names.empty());
    // Deleting a file that is gone fails as kRemote, and the reason names the command the server
    // refused.
    const FtpResult again = client.remove("MAIN1.QPG");
    EXPECT_EQ(again.error, FtpError::kRemote);
    EXPECT_NE(again.reason.find("DELE MAIN1.QPG"), std::string::npos) << again.reason;
}

TEST(FtpClient, NamesThatMeanSomethingInAUrlAreSentAsTyped) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    TempDir local;
    fs::create_directory(server.home() / "A B#1");
    // Each name holds a space, %, #, ? or non-ASCII text, and each must reach the server and come
    // back under exactly that name.
    for (const std::string name : {"SPACE NAME.QPG", "100%.QPG", "#1?.QPG", "日本語.QPG"}) {
        SCOPED_TRACE(name);
        FtpClient client;
        ASSERT_TRUE(client.connect(account(server, "A B#1")).ok());
        // The file's content is its own name, so each round trip is checked against its own bytes.
        write_file(local.path() / "src", name);
        ASSERT_TRUE(client.upload(local.path() / "src", name).ok());
        EXPECT_EQ(read_file(server.home() / "A B#1" / name), name);
        EXPECT_EQ(client.list().names, std::vector<std::string>{name});
        const fs::path back = local.path() / ("back-" + name);
        ASSERT_TRUE(client.download(name, back).ok());
        EXPECT_EQ(read_file(back), name);
        ASSERT_TRUE(client.remove(name).ok());
        EXPECT_FALSE(fs::exists(server.home() / "A B#1" / name));
    }
}

TEST(FtpClient, ADownloadNeverOverwritesAndNeverLeavesAPartialFile) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    TempDir local;
    write_file(server.home() / "MAIN1.QPG", "from the PLC");
    write_file(local.path() / "MAIN1.QPG", "kept");
    // A link to a missing target counts as an existing local name, so the download refuses to
    // write through it.
    fs::create_symlink(local.path() / "nowhere", local.path() / "dangling");
    fs::create_directory(local.path() / "folder");
    FtpClient client;
    ASSERT_TRUE(client.connect(account(server)).ok());

    struct Case {
        const char* what;
        std::string remote;
        fs::path local;
        FtpError error;
    };
    // Problems with the local path give kLocalFile, and problems with the remote name give
    // kRemote.
    const std::vector<Case> cases = {
        {"existing file", "MAIN1.QPG", local.path() / "MAIN1.QPG", FtpError::kLocalFile},
        {"dangling link", "MAIN1.QPG", local.path() / "dangling", FtpError::kLocalFile},
        {"existing folder", "MAIN1.QPG", local.path() / "folder", FtpError::kLocalFile},
        {"missing folder", "MAIN1.QPG", local.path() / "none" / "x", FtpError::kLocalFile},
        {"missing remote file", "NONE.QPG", local.path() / "NONE.QPG", FtpError::kRemote},
        {"empty remote name", "", local.path() / "EMPTY.QPG", FtpError::kRemote},
        {"line break in the name", "A\r\nDELE MAIN1.QPG", local.path() / "B", FtpError::kRemote},
    };
    // The folder listing taken before the cases must be unchanged after each of them.
    const auto before = entries(local.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(client.download(c.remote, c.local).error, c.error);
        EXPECT_EQ(entries(local.path()), before);
    }
    EXPECT_EQ(read_file(local.path() / "MAIN1.QPG"), "kept");
    // The server's file is still there, so the name with a line break did not act as a second
    // command.
    EXPECT_EQ(read_file(server.home() / "MAIN1.QPG"), "from the PLC");
    // An upload from a missing path or from a folder also fails as kLocalFile.
    EXPECT_EQ(client.upload(local.path() / "none", "X.QPG").error, FtpError::kLocalFile);
    EXPECT_EQ(client.upload(local.path() / "folder", "X.QPG").error, FtpError::kLocalFile);
}

TEST(FtpClient, AServerThatDiesOrFreezesInTheMiddleOfADownloadLeavesNoFile) {
    for (const bool dies : {true, false}) {
        SCOPED_TRACE(dies ? "killed" : "frozen");
        FtpServer server;
        ASSERT_TRUE(server.started());
        TempDir local;
        write_file(server.home() / "MAIN1.QPG", random_bytes(20 * 1024 * 1024));
        // A frozen server fails the transfer once nothing has moved for 1 s.
        FtpClient client({std::chrono::seconds(10), std::chrono::seconds(1)});
        ASSERT_TRUE(client.connect(account(server)).ok());
        bool struck = false;
        // The strike happens once, at the first progress report that shows bytes received, so the
        // download is already under way.
        const FtpTransferHooks strike{[&](std::int64_t done, std::int64_t) {
            if (done == 0 || struck) return;
            dies ? server.kill() : server.pause();
            struck = true;
        }};
        const FtpResult r = client.download("MAIN1.QPG", local.path() / "MAIN1.QPG", strike);
        EXPECT_TRUE(struck) << r.reason;
        // Both a killed server and a frozen one end as kLost.
        EXPECT_EQ(r.error, FtpError::kLost) << r.reason;
        EXPECT_TRUE(entries(local.path()).empty());
    }
}

TEST(FtpClient, ACancelFromAnotherThreadStopsEitherTransfer) {
    // 1 MB/s: the 20 MB file would take 20 s.
    FtpServer server(1024 * 1024);
    ASSERT_TRUE(server.started());
    TempDir local;
    const std::string bytes = random_bytes(20 * 1024 * 1024);
    write_file(server.home() / "MAIN1.QPG", bytes);
    write_file(local.path() / "up.bin", bytes);
    FtpClient client;
    ASSERT_TRUE(client.connect(account(server)).ok());

    // Download first, then upload, both on the same client and session.
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        std::atomic<bool> cancel{false};
        std::atomic<std::int64_t> done{0};
        // The hook records progress, and the pointer gives the client the cancel flag to watch.
        const FtpTransferHooks hooks{[&](std::int64_t d, std::int64_t) { done = d; }, &cancel};
        FtpResult r;
        std::thread transfer([&] {
            r = upload ? client.upload(local.path() / "up.bin", "UP.QPG", hooks)
                       : client.download("MAIN1.QPG", local.path() / "down.bin", hooks);
        });
        // Waits until bytes have moved, so the cancel falls in the middle of the transfer.
        EXPECT_TRUE(wait_until([&] { return done > 0; }, std::chrono::seconds(10)));
        cancel = true;
        transfer.join();
        EXPECT_EQ(r.error, FtpError::kCancelled);
        // Neither down.bin nor a part of it is left; only the upload's source file remains.
        EXPECT_EQ(entries(local.path()), std::set<std::string>{"up.bin"});
    }
    // The session goes on after a cancel.
    EXPECT_TRUE(client.remove("MAIN1.QPG").ok());
}

TEST(FtpClient, AServerThatNeverGreetsFailsAtTheConnectTimeOut) {
    FreezingFtpServer mute("");
    // A 1 s connect time-out, so a server that never sends its greeting fails the connect after
    // about a second.
    FtpClient silent({std::chrono::seconds(1), std::chrono::seconds(2)});
    const FtpResult no_greeting =
        silent.connect({.host = mute.host(), .user = "U", .password = "P"});
    EXPECT_EQ(no_greeting.error, FtpError::kConnect);
    EXPECT_FALSE(silent.connected());
}

// A server that stops answering would hold each of these for the connect time-out
// (10 s) or the no-progress time-out (30 s); the cancel ends them well before.
TEST(FtpClient, ACancelEndsAnOperationWhoseServerSaysNothing) {
    using Operation =
        std::function<FtpResult(FtpClient&, const FtpAccount&, const FtpTransferHooks&)>;
    // The three operations are wrapped to one signature, so the case table can hold any of them.
    const Operation connect = [](FtpClient& client, const FtpAccount& account,
                                 const FtpTransferHooks& hooks) {
        return client.connect(account, hooks);
    };
    const Operation list = [](FtpClient& client, const FtpAccount&, const FtpTransferHooks& hooks) {
        return client.list(hooks).result;
    };
    const Operation remove = [](FtpClient& client, const FtpAccount&,
                                const FtpTransferHooks& hooks) {
        return client.remove("MAIN1.QPG", hooks);
    };
    struct Case {
        const char* what;
        std::string freeze_at;
        Operation operation;
        bool logged_in_first;
    };
    // freeze_at names the command at which the server stops answering; an empty one means it never
    // sends its greeting.
    const Case cases[] = {
        {"no greeting", "", connect, false},
        {"no answer to the log-in", "PASS", connect, false},
        {"no answer to the listing", "EPSV", list, true},
        {"no answer to the delete", "DELE", remove, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server goes first at the end, so the session's closing QUIT finds the
        // connection gone instead of waiting out the silence (a test of its own below).
        FtpClient client;
        FreezingFtpServer server(c.freeze_at);
        const FtpAccount account{.host = server.host(), .user = "U", .password = "P"};
        // A listing or a delete needs a session, so those cases log in before the server goes
        // silent.
        if (c.logged_in_first) {
            ASSERT_TRUE(client.connect(account).ok());
        }
        std::atomic<bool> cancel{false};
        std::atomic<bool> ended{false};
        // No progress hook, only the cancel flag.
        const FtpTransferHooks hooks{{}, &cancel};
        FtpResult r;
        std::thread operation([&] {
            r = c.operation(client, account, hooks);
            ended = true;
        });
        // Waits until the server has frozen, so the cancel falls during the silence and not before
        // it.
        EXPECT_TRUE(wait_until([&] { return server.frozen(); }));
        const auto cancelled_at = std::chrono::steady_clock::now();
        cancel = true;
        EXPECT_TRUE(wait_until([&] { return ended.load(); }));
        const auto took = std::chrono::steady_clock::now() - cancelled_at;
        operation.join();
        // Well under the 10 s and 30 s time-outs, so the end came from the cancel.
        EXPECT_LT(took, std::chrono::seconds(2));
        EXPECT_EQ(r.error, FtpError::kCancelled) << r.reason;
        // A cancelled log-in leaves no session; a cancelled request keeps it.
        EXPECT_EQ(client.connected(), c.logged_in_first);
    }
}

TEST(FtpClient, TheEndOfASessionWaitsForTheServersGoodbyeOnlyBriefly) {
    // The server hangs on the QUIT: the wait ends at the 1 s quit time-out, not at the 30 s
    // a reply may otherwise take.
    FreezingFtpServer server("QUIT");
    FtpClient client;
    ASSERT_TRUE(client.connect({.host = server.host(), .user = "U", .password = "P"}).ok());
    const auto start = std::chrono::steady_clock::now();
    // The server never answers the QUIT, so this call is only bounded by the quit time-out; 3 s
    // leaves room over its 1 s.
    client.disconnect();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(server.frozen());  // the QUIT was said
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_FALSE(client.connected());
}

}  // namespace
}  // namespace kestrel
