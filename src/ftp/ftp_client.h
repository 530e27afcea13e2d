// An FTP client for the PLC's FTP server over libcurl: passive log-in, change of
// directory, binary retrieve and store, delete and a name listing, each a value.
// libcurl is loaded by the first connect, not at the program's start.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

constexpr int kFtpDefaultPort = 21;
// The libcurl the client loads; the Debian package depends on libcurl4 for it.
inline constexpr const char* kCurlLibrary = "libcurl.so.4";

struct CurlLibrary;

struct FtpAccount {
    // A name or address; "name:port" or "[IPv6]:port" pick another port than `port`.
    std::string host;
    int port = kFtpDefaultPort;
    std::string user;
    std::string password;
    // Changed to once after the log-in, relative to the log-in directory unless it
    // starts with "/"; empty stays in the log-in directory.
    std::string directory;
};

struct FtpTimeouts {
    // Reaching the server and logging in.
    std::chrono::milliseconds connect{10'000};
    // A transfer that moves no byte, or a reply that does not come, for this long fails.
    std::chrono::milliseconds no_progress{30'000};
    // How long the end of a session waits for the server to answer its QUIT: a server
    // that stopped answering must not hold up whoever closes the session.
    std::chrono::seconds quit{1};
    // A transfer (download, upload, listing) that moves fewer than `min_rate` bytes a
    // second over a whole `rate_window` fails, so that a server dripping a few bytes
    // a second keeps nothing going for hours.
    std::int64_t min_rate = 1024;
    std::chrono::milliseconds rate_window{30'000};
};

enum class FtpError {
    kNone,
    kSetUp,      // libcurl could not be loaded or started
    kConnect,    // the server was not reached or refused the log-in
    kDirectory,  // the directory could not be changed to
    kRemote,     // the server refused the operation
    kLost,       // the connection broke or the server stopped answering
    kLocalFile,  // the file on this computer: exists already, cannot be read or written
    kCancelled,  // the cancel flag was set
    kNotConnected,
};

struct FtpResult {
    FtpError error = FtpError::kNone;
    std::string reason;  // why it failed, in libcurl's words or ours; empty on success
    bool ok() const { return error == FtpError::kNone; }
};

struct FtpListing {
    FtpResult result;
    std::vector<std::string> names;  // files and directories, sorted, as the server sent them
};

// A listing longer than this fails rather than filling the memory.
inline constexpr std::size_t kFtpListingMaxNames = 100'000;
inline constexpr std::size_t kFtpListingMaxBytes = 16 * 1024 * 1024;

// A name as the server sent it, made safe to show: control characters, bytes
// that are no UTF-8 and the backslash come out as \xHH (\\ for the backslash),
// so that no escape code reaches a terminal and every byte stays visible.
std::string printable_name(std::string_view name);

// Watches one operation. `progress` is called on the operation's thread with the
// bytes of a download or upload moved so far and the whole size (-1 while the
// server has not told it); setting `cancel` from any thread stops any operation,
// the log-in and a server that says nothing included, within about a tenth of a
// second (a second while the delete or the end of a transfer waits for its reply:
// libcurl waits for those in steps of a second).
struct FtpTransferHooks {
    std::function<void(std::int64_t done, std::int64_t total)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

// The names of a name listing (one a line, LF or CR LF), without empty lines, sorted.
std::vector<std::string> parse_name_listing(std::string_view text);

// One session with one server. Not for use from two threads at once; a transfer
// may run on a worker thread while another thread only watches its hooks.
class FtpClient {
  public:
    // `curl_library` names the libcurl to load (as dlopen takes the name); when it
    // cannot be loaded, connect fails with kSetUp and says why.
    explicit FtpClient(FtpTimeouts timeouts = {}, std::string curl_library = kCurlLibrary);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Logs in and changes to the account's directory; the connection is then kept
    // for the operations below (and made again by them if the server dropped it).
    FtpResult connect(const FtpAccount& account, const FtpTransferHooks& hooks = {});
    // Ends the session (QUIT, waiting for the answer no longer than the quit time-out);
    // nothing happens when it is not connected.
    void disconnect();
    bool connected() const { return curl_ != nullptr; }

    // Fetches `remote` into `local`, which must not exist yet: the bytes go to an
    // unnamed file in its folder that takes the name only once all of them have
    // arrived, so a failure, a cancel or the end of the process leaves the folder as
    // it was. The bytes are read to the end of the data connection; when the server
    // told the size, any other count fails the download.
    FtpResult download(const std::string& remote, const std::filesystem::path& local,
                       const FtpTransferHooks& hooks = {});
    // Stores `local` as `remote` in binary.
    FtpResult upload(const std::filesystem::path& local, const std::string& remote,
                     const FtpTransferHooks& hooks = {});
    FtpResult remove(const std::string& remote, const FtpTransferHooks& hooks = {});
    // The names in the session's directory; more than kFtpListingMaxNames names or
    // kFtpListingMaxBytes bytes fail.
    FtpListing list(const FtpTransferHooks& hooks = {});

  private:
    struct Transfer;
    FtpResult perform(Transfer& transfer);
    std::string url(const std::string& file) const;

    FtpTimeouts timeouts_;
    std::string library_;
    const CurlLibrary* api_ = nullptr;  // set by the first connect that loads it
    void* curl_ = nullptr;              // the libcurl handle of every request
    void* multi_ = nullptr;  // runs the requests and keeps the control connection between them
    FtpAccount account_;
    std::string origin_;  // "ftp://host:port/"
};

}  // namespace kestrel
