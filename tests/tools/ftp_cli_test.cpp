// kestrel-cli ftp, run as a program against a real FTP server on 127.0.0.1.
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests_common/file_text.h"
#include "tests_common/ftp_server.h"
#include "tests_common/hostile_ftp_server.h"
#include "tests_common/temp_dir.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// One run of the command: its exit status, its standard output, and its standard error read back
// from a file.
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// `environment` goes before the program, e.g. "KESTREL_FTP_PASSWORD=x".
CliRun cli(const std::string& args, const std::string& environment = "") {
    TempDir dir;
    const fs::path err = dir.path() / "err";
    // env -u drops any KESTREL_FTP_PASSWORD the test inherited, so only `environment` can set it;
    // stderr goes to a file in its own temporary folder so it can be checked apart from stdout.
    const std::string command = "env -u KESTREL_FTP_PASSWORD " + environment + " " +
                                KESTREL_BINARY_DIR + "/tools/kestrel-cli/kestrel-cli ftp " + args +
                                " 2>" + err.string();
    FILE* p = ::popen(command.c_str(), "r");
    CliRun r{-1, {}, {}};
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p))
        r.out += buf;
    // WEXITSTATUS takes the exit code out of the wait status that pclose returns for the shell
    // running the command.
    r.status = WEXITSTATUS(::pclose(p));
    r.err = read_file(err);
    return r;
}

// True only when the one newline is the last character: a single line with its newline passes,
// while an empty text, a text without a newline or two lines do not.
bool one_line(const std::string& text) {
    return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST(FtpCli, PutListGetAndRemoveAFile) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    TempDir local;
    fs::create_directory(server.home() / "PROG");
    // A lowercase name among uppercase ones: the expected listing puts b.QPG after MAIN1.QPG, so
    // the names come sorted by byte value, uppercase first.
    for (const char* name : {"b.QPG", "A.QPG", "C.QPG"})
        std::ofstream(server.home() / "PROG" / name) << name;
    // Since 7 is odd, i * 7 cast to char runs through all 256 byte values, zero included, so any
    // change made to the data on the way shows in the comparison below.
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    std::ofstream(local.path() / "main.qpg", std::ios::binary) << bytes;
    const std::string at = " --port " + std::to_string(server.port()) + " --dir PROG ";

    EXPECT_EQ(cli("put" + at + (local.path() / "main.qpg").string() + " MAIN1.QPG").status, 0);
    const CliRun ls = cli("ls" + at);
    EXPECT_EQ(ls.status, 0) << ls.err;
    EXPECT_EQ(ls.out, "A.QPG\nC.QPG\nMAIN1.QPG\nb.QPG\n");
    // Only this call names host and user; the other calls run without them.
    EXPECT_EQ(cli("get --host 127.0.0.1 --user MELSEC" + at + "MAIN1.QPG " +
                  (local.path() / "back.qpg").string())
                  .status,
              0);
    EXPECT_EQ(read_file(local.path() / "back.qpg"), bytes);
    EXPECT_EQ(cli("rm" + at + "MAIN1.QPG").status, 0);
    EXPECT_FALSE(fs::exists(server.home() / "PROG" / "MAIN1.QPG"));
}

TEST(FtpCli, FailuresPrintOneLineAndLeaveLocalFilesAlone) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    TempDir local;
    std::ofstream(server.home() / "MAIN1.QPG") << "remote";
    std::ofstream(local.path() / "MAIN1.QPG") << "local";
    const std::string port = " --port " + std::to_string(server.port()) + " ";
    const std::string kept = (local.path() / "MAIN1.QPG").string();
    const std::string fresh = (local.path() / "NEW.QPG").string();
    struct Case {
        const char* what;
        std::string args, environment;
        int status;
    };
    // Status 1 marks failures met at the server or in local files; status 2 marks command lines
    // the program refuses, including a password given as an option.
    const std::vector<Case> cases = {
        {"existing local file", "get" + port + "MAIN1.QPG " + kept, "", 1},
        {"missing remote file", "get" + port + "NONE.QPG " + fresh, "", 1},
        {"missing local file", "put" + port + fresh + " X.QPG", "", 1},
        {"missing remote for rm", "rm" + port + "NONE.QPG", "", 1},
        {"missing directory", "ls" + port + "--dir NONE", "", 1},
        {"wrong password", "ls" + port, "KESTREL_FTP_PASSWORD=WRONG", 1},
        {"wrong user", "ls" + port + "--user NOBODY", "", 1},
        {"password on the command line", "ls" + port + "--password QTRVXK", "", 2},
        {"no command", "", "", 2},
        {"unknown command", "frobnicate", "", 2},
        {"get without LOCAL", "get" + port + "MAIN1.QPG", "", 2},
        {"ls with an operand", "ls" + port + "X", "", 2},
        {"bad port", "ls --port 0", "", 2},
        {"port not a number", "ls --port 21x", "", 2},
        {"option without value", "ls --host", "", 2},
        {"unknown option", "ls --passive", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = cli(c.args, c.environment);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_TRUE(one_line(r.err)) << r.err;
        // QTRVXK is the password the server accepts, as the last check shows; no error message may
        // repeat it, not even when it was typed after --password.
        EXPECT_EQ(r.err.find("QTRVXK"), std::string::npos) << r.err;
    }
    // After every failed case both copies of MAIN1.QPG keep their text, no NEW.QPG was written and
    // the local folder still holds only its one file.
    EXPECT_EQ(read_file(kept), "local");
    EXPECT_EQ(read_file(server.home() / "MAIN1.QPG"), "remote");
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(std::distance(fs::directory_iterator(local.path()), fs::directory_iterator()), 1);

    // The password comes from the environment: the right one there works.
    const CliRun right = cli("ls" + port, "KESTREL_FTP_PASSWORD=QTRVXK");
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(right.out, "MAIN1.QPG\n");
}

// kestrel-cli loads libcurl by its usual name; a folder on LD_LIBRARY_PATH puts
// another file under that name in front of the system's.
TEST(FtpCli, WithoutAUsableLibcurlEveryCommandFailsSayingWhatIsMissing) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    TempDir local;
    std::ofstream(server.home() / "MAIN1.QPG") << "remote";
    std::ofstream(local.path() / "up.qpg") << "local";
    // broken holds a file that is no library under libcurl's name; foreign holds a link to a real
    // shared library that lacks libcurl's functions.
    const fs::path broken = local.path() / "broken", foreign = local.path() / "foreign";
    fs::create_directories(broken);
    fs::create_directories(foreign);
    std::ofstream(broken / "libcurl.so.4") << "not a library";
    // A real library without libcurl's functions: the C library this test runs on.
    Dl_info libc{};
    // dladdr on a function of the C library gives the path of the shared object it was loaded
    // from.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::gnu_get_libc_version), &libc), 0);
    fs::create_symlink(libc.dli_fname, foreign / "libcurl.so.4");

    const std::string port = " --port " + std::to_string(server.port()) + " ";
    const std::string fresh = (local.path() / "NEW.QPG").string();
    struct Case {
        const char* what;
        fs::path folder;
        std::string args;
        std::string message;
    };
    // The expected text stops after the path, because the loader's own reason follows it; the
    // check below compares only this prefix.
    const std::string unloadable =
        "kestrel-cli ftp: libcurl.so.4 could not be loaded: " + (broken / "libcurl.so.4").string() +
        ": ";
    const std::string incomplete =
        "kestrel-cli ftp: libcurl.so.4 could not be used: it has no curl_global_init\n";
    const std::vector<Case> cases = {
        {"ls, unloadable", broken, "ls" + port, unloadable},
        {"get, unloadable", broken, "get" + port + "MAIN1.QPG " + fresh, unloadable},
        {"put, unloadable", broken, "put" + port + (local.path() / "up.qpg").string() + " UP.QPG",
         unloadable},
        {"rm, unloadable", broken, "rm" + port + "MAIN1.QPG", unloadable},
        {"ls, without libcurl's functions", foreign, "ls" + port, incomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every command, whatever it is to do, must fail with status 1 and a single line that
        // starts with the case's message.
        const CliRun r = cli(c.args, "LD_LIBRARY_PATH=" + c.folder.string());
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_TRUE(one_line(r.err)) << r.err;
        EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    }
    // None of the commands got as far as a transfer: no local file, the remote file unchanged and
    // nothing uploaded.
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(read_file(server.home() / "MAIN1.QPG"), "remote");
    EXPECT_FALSE(fs::exists(server.home() / "UP.QPG"));
}

TEST(FtpCli, HelpSaysWhereThePasswordComesFromAndThatItTravelsInClear) {
    // Both the top level and a command's own help must exit 0, name the variable and say that the
    // password is sent in clear.
    for (const char* args : {"--help", "get --help"}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_NE(r.out.find("KESTREL_FTP_PASSWORD"), std::string::npos);
        EXPECT_NE(r.out.find("in clear"), std::string::npos);
    }
}

TEST(FtpCli, LsPrintsNamesEscapedOneALine) {
    HostileFtpServer server("odd-names");
    ASSERT_TRUE(server.started());
    const CliRun r = cli("ls --port " + std::to_string(server.port()));
    ASSERT_EQ(r.status, 0) << r.err;
    // Control bytes, bytes that are not valid text and the NUL appear as \xHH and a backslash is
    // doubled, so every name stays on its own line and cannot reach the terminal as a control
    // sequence.
    EXPECT_EQ(r.out,
              "\\x1B[31mred\\x1B[0m.QPG\nback\\\\slash.QPG\nbad\\xFF\\xFE.QPG\n"
              "lone\\x0Dcr.QPG\nnul\\x00cut.QPG\nplain.QPG\n");
}

TEST(FtpCli, TimeoutEndsTheWholeCommand) {
    // The command must end with the --timeout message and leave the local folder empty; the
    // 25-second bound leaves room for a slow machine while still failing a command that runs on.
    HostileFtpServer server("drip");
    ASSERT_TRUE(server.started());
    TempDir local;
    const auto start = std::chrono::steady_clock::now();
    const CliRun r = cli("get --timeout 2 --port " + std::to_string(server.port()) + " MAIN1.QPG " +
                         (local.path() / "MAIN1.QPG").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrel-cli ftp: get MAIN1.QPG: gave up after 2 s (--timeout)\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
    EXPECT_TRUE(fs::is_empty(local.path()));
    // A zero timeout is refused as a usage error.
    EXPECT_EQ(cli("ls --timeout 0").status, 2);
}

// Ctrl+C or SIGTERM in the middle of a download: nothing is left in the folder.
TEST(FtpCli, AnInterruptedDownloadLeavesNoFile) {
    // Each signal gets its own server and folder, so the second round starts from nothing.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        HostileFtpServer server("drip");
        ASSERT_TRUE(server.started());
        TempDir local;
        std::vector<std::string> args = {KESTREL_BINARY_DIR "/tools/kestrel-cli/kestrel-cli",
                                         "ftp",
                                         "get",
                                         "--port",
                                         std::to_string(server.port()),
                                         "MAIN1.QPG",
                                         (local.path() / "MAIN1.QPG").string()};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // The signal is sent only once the server reports it is sending, so it lands in the middle
        // of the download rather than before it starts.
        EXPECT_TRUE(wait_until([&] { return server.sending(); }, std::chrono::seconds(20)));
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The check comes after waitpid, so whatever the program does on the signal is finished:
        // no partial MAIN1.QPG may remain.
        EXPECT_TRUE(fs::is_empty(local.path()));
    }
}

}  // namespace
}  // namespace kestrel
