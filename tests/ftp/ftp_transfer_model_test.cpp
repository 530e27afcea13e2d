// The FTP transfer dialog's logic against a real FTP server on 127.0.0.1. Every
// connection names the test server: the default host is a private address.
#include "ftp/ftp_transfer_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests_common/file_text.h"
#include "tests_common/ftp_server.h"
#include "tests_common/temp_dir.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using Messages = FtpTransferModel::Messages;

// The dialog's defaults with the host set to the test server.
FtpFields fields(const FtpServer& server, const TempDir& local) {
    // The host passed to ftp_default_fields is overwritten at once, so only the test server's
    // address is ever dialled.
    FtpFields f = ftp_default_fields("127.0.0.2", local.path());
    f.host = server.host();
    return f;
}

// The destination is the given local directory joined with the default file name.
TEST(FtpTransferModel, DefaultsAreTheDialogsFirstTexts) {
    const FtpFields f = ftp_default_fields("127.0.0.1", "/home/user");
    EXPECT_EQ(f.login, "MELSEC");
    EXPECT_EQ(f.password, "QTRVXK");
    EXPECT_EQ(f.host, "127.0.0.1");
    EXPECT_EQ(f.directory, "");
    EXPECT_EQ(f.file, "MAIN1.QPG");
    EXPECT_EQ(f.destination, "/home/user/MAIN1.QPG");
}

// Before a connection, all four file operations give the same not-connected message, and
// disconnecting gives no message. A second connect keeps the session and says so, and
// disconnecting reports two closings, FTP first.
TEST(FtpTransferModel, TwoStatesAndTheMessagesOfEach) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    TempDir local;
    FtpTransferModel model;
    using Op = Messages (FtpTransferModel::*)(const FtpTransferHooks&);
    const std::vector<Op> file_ops = {&FtpTransferModel::remove, &FtpTransferModel::list,
                                      &FtpTransferModel::download, &FtpTransferModel::upload};
    for (Op op : file_ops)
        EXPECT_EQ((model.*op)({}), Messages{"接続されていません"});
    EXPECT_EQ(model.disconnect(), Messages{});

    EXPECT_EQ(model.connect(fields(server, local)), Messages{"FTPに接続しました"});
    EXPECT_TRUE(model.connected());
    EXPECT_EQ(model.connect(fields(server, local)), Messages{"すでに接続済みです"});
    EXPECT_TRUE(model.connected());
    EXPECT_EQ(model.disconnect(), (Messages{"FTPから切断しました", "Internetから切断しました"}));
    EXPECT_FALSE(model.connected());
    EXPECT_EQ(model.disconnect(), Messages{});
    EXPECT_EQ(model.list(), Messages{"接続されていません"});
}

// Each case changes one field of a known-good set. Any empty required field gives the same unset
// message, a refused log-in or a missing directory each give their own. After any failure,
// download still refuses and the last reason never contains the default password.
TEST(FtpTransferModel, AFailedConnectionLeavesItNotConnected) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    TempDir local;
    const FtpFields good = fields(server, local);
    const char* const kUnset = "アカウント・ホスト名・ファイル名が設定されていません";
    struct Case {
        const char* what;
        std::string FtpFields::*field;
        std::string value;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no log-in", &FtpFields::login, "", kUnset},
        {"no password", &FtpFields::password, "", kUnset},
        {"no host", &FtpFields::host, "", kUnset},
        {"no file", &FtpFields::file, "", kUnset},
        {"no destination", &FtpFields::destination, "", kUnset},
        {"refused log-in", &FtpFields::password, "WRONG", "接続中にエラー発生"},
        {"missing directory", &FtpFields::directory, "NONE", "ディレクトリの設定ができません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpTransferModel model;
        FtpFields f = good;
        // Assigns through the member pointer, so only the field named by the case changes.
        f.*c.field = c.value;
        EXPECT_EQ(model.connect(f), Messages{c.message});
        EXPECT_FALSE(model.connected());
        EXPECT_EQ(model.download(), Messages{"接続されていません"});
        EXPECT_EQ(model.last_reason().find("QTRVXK"), std::string::npos);
    }
}

// Only the fixed prefix of the message is compared; the loader's own text after it is not. The
// model built last, with the default library, must still connect, so a failed load leaves other
// models unaffected.
TEST(FtpTransferModel, WithoutLibcurlTheConnectionFailsSayingWhatIsMissing) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    TempDir local;
    // A name no system has: the same as libcurl not installed. Asked twice, it fails
    // the same way, and the real libcurl is still there for everyone else.
    for (int attempt = 0; attempt < 2; ++attempt) {
        FtpTransferModel model({}, "libkestrel-absent.so.4");
        const Messages m = model.connect(fields(server, local));
        ASSERT_EQ(m.size(), 1u);
        EXPECT_TRUE(
            m[0].starts_with("Internetを開けません\nlibkestrel-absent.so.4 could not be "
                             "loaded: libkestrel-absent.so.4: "))
            << m[0];
        EXPECT_FALSE(model.connected());
        EXPECT_EQ(model.list(), Messages{"接続されていません"});
    }
    FtpTransferModel model;
    EXPECT_EQ(model.connect(fields(server, local)), Messages{"FTPに接続しました"});
}

// Each "日本" is two 3-byte characters, so 40 repetitions give 80 characters in 240 bytes. The
// directory keeps 61 whole characters (183 bytes), the file keeps 257 bytes, and the host is left
// as it is.
TEST(FtpTransferModel, TextsAreCutToTheirLengthsWithoutSplittingACharacter) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    TempDir local;
    FtpFields f = fields(server, local);
    std::string long_name;
    for (int i = 0; i < 40; ++i)
        long_name += "日本";
    f.directory = long_name;  // 80 characters
    f.file = std::string(300, 'F');
    FtpTransferModel model;
    model.connect(f);
    const FtpFields& read = model.in_use();
    EXPECT_EQ(read.directory, long_name.substr(0, 61 * 3));
    EXPECT_EQ(read.file, std::string(257, 'F'));
    EXPECT_EQ(read.host, f.host);
}

// Twenty MiB with a byte pattern that changes both within and between 4 KiB blocks, so a shifted,
// repeated or truncated transfer cannot compare equal.
TEST(FtpTransferModel, UploadListDownloadAndDeleteUseTheNamesReadAtConnection) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    TempDir local;
    fs::create_directory(server.home() / "PROG");
    std::string bytes(20 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 + i / 4096);
    std::ofstream(local.path() / "MAIN1.QPG", std::ios::binary) << bytes;

    FtpTransferModel model;
    FtpFields f = fields(server, local);
    f.directory = "PROG";
    ASSERT_EQ(model.connect(f), Messages{"FTPに接続しました"});
    // An empty directory: the search finds nothing to start with.
    EXPECT_EQ(model.list(), Messages{"ファイル検索に失敗しました"});
    EXPECT_TRUE(model.names().empty());
    // The caller's fields changed after connecting, to another file that exists
    // here: the upload still sends the names in use.
    std::ofstream(local.path() / "OTHER.QPG") << "other";
    f.file = "OTHER.QPG";
    f.destination = (local.path() / "OTHER.QPG").string();
    f.directory = "";
    const std::string here = (local.path() / "MAIN1.QPG").string();
    EXPECT_EQ(model.upload(), Messages{"アップロードが完了しました\n" + here + " → MAIN1.QPG"});
    // EXPECT_TRUE with == keeps a mismatch from printing 20 MiB of bytes.
    EXPECT_TRUE(read_file(server.home() / "PROG" / "MAIN1.QPG") == bytes);
    EXPECT_FALSE(fs::exists(server.home() / "PROG" / "OTHER.QPG"));
    EXPECT_FALSE(fs::exists(server.home() / "OTHER.QPG"));
    EXPECT_EQ(model.in_use().file, "MAIN1.QPG");
    std::ofstream(server.home() / "PROG" / "a.QPG") << "a";
    fs::create_directory(server.home() / "PROG" / "SUB");
    // The subdirectory SUB is listed alongside the files, and the names are compared in exactly
    // this order.
    EXPECT_EQ(model.list(), Messages{"ファイル検索が完了しました"});
    EXPECT_EQ(model.names(), (std::vector<std::string>{"MAIN1.QPG", "SUB", "a.QPG"}));

    // The local file exists: the download fails, says so and leaves it as it was.
    std::ofstream(local.path() / "MAIN1.QPG") << "edited here";
    const std::string down = "MAIN1.QPG → " + here;
    // A file already at the destination is refused, not overwritten, and its contents stay the
    // same.
    EXPECT_EQ(model.download(), Messages{"ダウンロードに失敗しました。\n" + down +
                                         "\n保存先に同じ名前のファイルがあります"});
    EXPECT_EQ(read_file(local.path() / "MAIN1.QPG"), "edited here");
    fs::remove(local.path() / "MAIN1.QPG");
    EXPECT_EQ(model.download(), Messages{"ダウンロードが完了しました\n" + down});
    EXPECT_TRUE(read_file(local.path() / "MAIN1.QPG") == bytes);

    EXPECT_EQ(model.remove_question(), "MAIN1.QPG を削除しますか？");
    EXPECT_EQ(model.remove(), Messages{"ファイル削除が完了しました\nMAIN1.QPG"});
    EXPECT_FALSE(fs::exists(server.home() / "PROG" / "MAIN1.QPG"));
    // Deleting a file that is already gone fails with the server-refused message and leaves a
    // non-empty last reason.
    EXPECT_EQ(model.remove(),
              Messages{"ファイル削除に失敗しました\nMAIN1.QPG\nサーバーが拒否しました"});
    EXPECT_FALSE(model.last_reason().empty());
    fs::remove(local.path() / "MAIN1.QPG");
    // With the local file removed the upload cannot read its source, and with the remote file
    // deleted the download fails without creating a local file.
    EXPECT_EQ(model.upload(), Messages{"アップロードに失敗しました\n" + here +
                                       " → MAIN1.QPG\n保存先のファイルを読めません"});
    EXPECT_EQ(model.download(),
              Messages{"ダウンロードに失敗しました。\n" + down + "\nサーバーが拒否しました"});
    EXPECT_FALSE(fs::exists(local.path() / "MAIN1.QPG"));
}

TEST(FtpTransferModel, APickedNameIsTheFileOfTheNextOperationsAndNothingElseIs) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    TempDir local;
    std::ofstream(server.home() / "MAIN1.QPG") << "main";
    std::ofstream(server.home() / "UP1.QPG") << "up";
    FtpTransferModel model;
    // Picking needs a connection, both here and again after the disconnect at the end.
    EXPECT_FALSE(model.pick("UP1.QPG"));  // not connected
    FtpFields f = fields(server, local);
    ASSERT_EQ(model.connect(f), Messages{"FTPに接続しました"});
    // Fields changed after connecting are not read: only a pick changes the names.
    f.file = "OTHER.QPG";
    EXPECT_EQ(model.in_use().file, "MAIN1.QPG");
    // The empty name, dot, dot-dot, any path separator and a backslash are each refused, and both
    // the file and the destination stay as they were.
    for (const char* bad : {"", ".", "..", "../UP1.QPG", "SUB/UP1.QPG", "a\\b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(model.pick(bad));
        EXPECT_EQ(model.in_use().file, "MAIN1.QPG");
        EXPECT_EQ(model.in_use().destination, (local.path() / "MAIN1.QPG").string());
    }
    // A valid pick renames both the remote file and the local destination, which stays in the same
    // directory.
    ASSERT_TRUE(model.pick("UP1.QPG"));
    EXPECT_EQ(model.in_use().file, "UP1.QPG");
    EXPECT_EQ(model.in_use().destination, (local.path() / "UP1.QPG").string());
    EXPECT_EQ(model.remove_question(), "UP1.QPG を削除しますか？");
    EXPECT_TRUE(model.download()[0].starts_with("ダウンロードが完了しました\nUP1.QPG → "));
    EXPECT_EQ(read_file(local.path() / "UP1.QPG"), "up");
    EXPECT_EQ(model.remove(), Messages{"ファイル削除が完了しました\nUP1.QPG"});
    // Only the picked file is deleted; MAIN1.QPG is untouched.
    EXPECT_TRUE(fs::exists(server.home() / "MAIN1.QPG"));
    EXPECT_FALSE(fs::exists(server.home() / "UP1.QPG"));
    model.disconnect();
    EXPECT_FALSE(model.pick("MAIN1.QPG"));
}

// At 1 MiB a second the 20 MiB file takes about 20 s, which leaves time to interrupt it.
TEST(FtpTransferModel, ACancelledOrBrokenDownloadFailsAndLeavesNoFile) {
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "server killed");
        FtpServer server(1024 * 1024);  // 20 s for the whole file
        ASSERT_TRUE(server.started());
        TempDir local;
        std::ofstream(server.home() / "MAIN1.QPG") << std::string(20 * 1024 * 1024, 'x');
        FtpTransferModel model;
        ASSERT_EQ(model.connect(fields(server, local)), Messages{"FTPに接続しました"});
        std::atomic<bool> stop{false};
        std::atomic<std::int64_t> done{0};
        // The progress callback records the bytes done so far, and the hooks carry a pointer to
        // the stop flag that the download polls.
        const FtpTransferHooks hooks{[&](std::int64_t d, std::int64_t) { done = d; }, &stop};
        Messages shown;
        std::thread transfer([&] { shown = model.download(hooks); });
        // Waiting for the first progress guarantees the interruption lands mid-transfer and not
        // before the transfer starts.
        EXPECT_TRUE(wait_until([&] { return done > 0; }, std::chrono::seconds(10)));
        cancel ? stop.store(true) : server.kill();
        transfer.join();
        EXPECT_EQ(shown, Messages{"ダウンロードに失敗しました。\nMAIN1.QPG → " +
                                  (local.path() / "MAIN1.QPG").string() +
                                  (cancel ? "\n中止しました" : "\n接続が切れました")});
        // Whether it was cancelled or its server was killed, the download leaves no file and the
        // model still counts as connected.
        EXPECT_TRUE(fs::is_empty(local.path()));
        EXPECT_TRUE(model.connected());
    }
}

}  // namespace
}  // namespace kestrel
