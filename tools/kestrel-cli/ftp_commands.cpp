// kestrel-cli ftp: list, fetch, store and delete files on a PLC's FTP server with
// the client that the FTP transfer dialog uses, for scripts that back up or deploy
// PLC programs.
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "commands.h"
#include "ftp/ftp_client.h"

namespace kestrel::cli {

namespace {

// Printed on stdout when --help or -h is the command or appears anywhere after it. Nothing else is
// parsed before that check.
constexpr const char* kFtpUsage =
    "usage: kestrel-cli ftp <command> [options] [arguments]\n"
    "\n"
    "commands:\n"
    "  ls [options]                 print the names in the directory, one a line, sorted;\n"
    "                               control characters, bytes that are no UTF-8 and the\n"
    "                               backslash print as \\xHH (\\\\ for the backslash)\n"
    "  get [options] REMOTE LOCAL   download REMOTE into LOCAL; an existing LOCAL is\n"
    "                               refused and left as it is, and a failed download\n"
    "                               leaves no file behind\n"
    "  put [options] LOCAL REMOTE   upload LOCAL as REMOTE (binary)\n"
    "  rm [options] REMOTE          delete REMOTE on the server\n"
    "\n"
    "options:\n"
    "  --host H   the FTP server, a name or address (default 127.0.0.1)\n"
    "  --port P   its port (default 21)\n"
    "  --user U   the log-in name (default MELSEC)\n"
    "  --dir D    the directory to work in, from the log-in directory (default: that one)\n"
    "  --timeout S  give the whole command up after S seconds (default: no limit)\n"
    "\n"
    "The password is taken from the environment variable KESTREL_FTP_PASSWORD (default\n"
    "QTRVXK), never from the command line, where other users could read it.\n"
    "FTP sends the password and the files in clear: use it on the machine network only.\n"
    "Transfers are passive and binary; a connection gives up after 10 s, a transfer\n"
    "that stays under 1 KB/s for 30 s fails, and a listing of more than 100000 names\n"
    "or 16 MB fails. A download whose bytes differ from the size the server told\n"
    "fails. An interrupted download (Ctrl+C, SIGTERM) leaves no file behind.\n"
    "Errors print one line on standard error.\n";

// A command name together with the exact number of operands that run_ftp demands for it.
struct Command {
    const char* name;
    std::size_t operands;
};
constexpr Command kCommands[] = {{"ls", 0}, {"get", 2}, {"put", 2}, {"rm", 1}};

// Every usage error ends with exit code 2 and points the user to --help.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "kestrel-cli ftp: %s (see kestrel-cli ftp --help)\n", message.c_str());
    return kExitUsage;
}

// `what` names the host, directory or file that failed, and r.reason gives the cause. The exit
// code is 1.
int failed(const std::string& what, const FtpResult& r) {
    std::fprintf(stderr, "kestrel-cli ftp: %s: %s\n", what.c_str(), r.reason.c_str());
    return kExitFailed;
}

// Sets the cancel flag once the command has run for its time-out, unless it ends first.
class Deadline {
  public:
    // With seconds of 0 or less, no thread starts and passed() stays false. Otherwise the thread
    // waits on ended_ until done_ becomes true. If the wait runs out first, it records passed_
    // before it raises cancel, so a cancel caused by the time-out can be told apart. The thread
    // holds cancel by reference, so cancel must outlive the Deadline.
    Deadline(int seconds, std::atomic<bool>& cancel) {
        if (seconds <= 0) return;
        thread_ = std::thread([this, seconds, &cancel] {
            std::unique_lock lock(mutex_);
            if (!ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
                passed_ = true;
                cancel = true;
            }
        });
    }
    // done_ is set under the mutex so the waiting thread cannot miss it between testing the
    // predicate and sleeping. The join then ensures the thread never outlives the command, on
    // every return path of run_ftp.
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    bool passed() const { return passed_; }

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    // Atomic because the timer thread writes it while the caller's thread may read it through
    // passed().
    std::atomic<bool> passed_{false};
    std::thread thread_;
};

// The account and the operands; an error message when the options are wrong.
std::optional<std::string> parse_options(const Args& args, FtpAccount& account, Args& operands,
                                         int& timeout) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // --password is refused outright, even with a value, so a password never sits in the
        // argument list.
        if (a == "--password") return "no --password: the password comes from KESTREL_FTP_PASSWORD";
        const bool takes_value =
            a == "--host" || a == "--port" || a == "--user" || a == "--dir" || a == "--timeout";
        if (!takes_value) {
            // A lone "-" is not taken as an option; it becomes an operand like any other word.
            if (a.size() > 1 && a[0] == '-') return "unknown option " + a;
            operands.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) return "missing value after " + a;
        const std::string& v = args[++i];
        if (a == "--host") {
            account.host = v;
        } else if (a == "--port") {
            int port = 0;
            // The whole text must be the number. "21x" leaves end short and is refused, and "+21"
            // is refused because from_chars takes no plus sign.
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
            if (ec != std::errc() || end != v.data() + v.size() || port < 1 || port > 65535)
                return "bad --port (1..65535): " + v;
            account.port = port;
        } else if (a == "--timeout") {
            // The number is written straight into timeout. A bad value returns an error, so
            // run_ftp never uses it. 86400 seconds is one day.
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), timeout);
            if (ec != std::errc() || end != v.data() + v.size() || timeout < 1 || timeout > 86400)
                return "bad --timeout (1..86400 seconds): " + v;
        } else if (a == "--user") {
            account.user = v;
        } else {
            account.directory = v;
        }
    }
    // An option given twice keeps its last value.
    return std::nullopt;
}

}  // namespace

int run_ftp(const Args& args) {
    if (args.empty()) return usage_error("missing command");
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kFtpUsage, stdout);
        return kExitOk;
    }
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (args[0] == c.name) command = &c;
    if (command == nullptr) return usage_error("unknown command '" + args[0] + "'");
    const Args rest(args.begin() + 1, args.end());
    // A help request after the command wins over any option error that would come later.
    for (const std::string& a : rest)
        if (a == "--help" || a == "-h") {
            std::fputs(kFtpUsage, stdout);
            return kExitOk;
        }

    FtpAccount account{.host = "127.0.0.1", .user = "MELSEC", .password = "QTRVXK"};
    // Only an unset variable keeps the default. An empty KESTREL_FTP_PASSWORD still replaces it
    // with an empty password.
    if (const char* password = std::getenv("KESTREL_FTP_PASSWORD")) account.password = password;
    Args operands;
    int timeout = 0;
    if (const auto error = parse_options(rest, account, operands, timeout))
        return usage_error(*error);
    if (operands.size() != command->operands)
        return usage_error(std::string(command->name) + " takes " +
                           std::to_string(command->operands) + " argument(s)");

    // The order of declaration matters. cancel comes first, so it outlives the Deadline, whose
    // destructor joins the thread that may still write cancel. hooks hands the same flag to the
    // client, which is how the time-out stops a transfer.
    std::atomic<bool> cancel{false};
    const FtpTransferHooks hooks{.cancel = &cancel};
    const Deadline deadline(timeout, cancel);
    // The reason is rewritten only when the client reports a cancel and the deadline has actually
    // passed. Any other failure keeps the client's own reason.
    const auto report = [&](const std::string& what, FtpResult r) {
        if (r.error == FtpError::kCancelled && deadline.passed())
            r.reason = "gave up after " + std::to_string(timeout) + " s (--timeout)";
        return failed(what, r);
    };

    FtpClient client;
    const FtpResult connected = client.connect(account, hooks);
    if (!connected.ok()) {
        // libcurl missing has nothing to do with the host: the reason alone names it.
        if (connected.error == FtpError::kSetUp) {
            std::fprintf(stderr, "kestrel-cli ftp: %s\n", connected.reason.c_str());
            return kExitFailed;
        }
        // A connection that fails while entering --dir names that directory instead of the host.
        const bool directory = connected.error == FtpError::kDirectory;
        return report(directory ? "directory " + account.directory : account.host, connected);
    }
    const std::string name = command->name;
    if (name == "ls") {
        const FtpListing listing = client.list(hooks);
        if (!listing.result.ok()) return report("ls", listing.result);
        // Names are escaped by printable_name before printing, so a control character in a remote
        // name cannot disturb the terminal or a script reading the lines.
        for (const std::string& n : listing.names)
            std::printf("%s\n", printable_name(n).c_str());
        return kExitOk;
    }
    // Exactly one of the three assignments runs, because the name matched one of the four commands
    // and ls has already returned.
    FtpResult r;
    if (name == "get") r = client.download(operands[0], operands[1], hooks);
    if (name == "put") r = client.upload(operands[0], operands[1], hooks);
    if (name == "rm") r = client.remove(operands[0], hooks);
    // The message names the first operand: REMOTE for get and rm, LOCAL for put.
    return r.ok() ? kExitOk : report(name + " " + printable_name(operands[0]), r);
}

}  // namespace kestrel::cli
