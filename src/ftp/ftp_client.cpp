#include "ftp/ftp_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "ftp/curl_library.h"

namespace kestrel {

namespace {

constexpr long kUploadBlock = 1024 * 1024;
// Longest wait for the sockets before the cancel flag is looked at again.
constexpr int kCancelCheckMs = 50;

CURL* handle(void* p) {
    return static_cast<CURL*>(p);
}

CURLM* multi_handle(void* p) {
    return static_cast<CURLM*>(p);
}

FtpResult failure(FtpError error, std::string reason) {
    return {error, std::move(reason)};
}

std::string errno_text(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

// "name", "name:port", "[v6]", "[v6]:port" or a bare IPv6 address, as the host part of
// a URL; empty when the text is no host at all (so that it cannot reshape the URL).
std::string url_host(const std::string& text, int default_port) {
    std::string host = text;
    std::string port = std::to_string(default_port);
    const auto colon = text.rfind(':');
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos) return {};
        host = text.substr(0, close + 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return {};
            port = text.substr(close + 2);
        }
    } else if (colon != std::string::npos && text.find(':') == colon) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    } else if (colon != std::string::npos) {
        host = "[" + text + "]";
    }
    const auto allowed = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr(".-_:[]", c) != nullptr;
    };
    if (host.empty() || !std::all_of(host.begin(), host.end(), allowed)) return {};
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    const long p = std::stol(port);
    if (p < 1 || p > 65535) return {};
    return host + ":" + port;
}

std::string escaped(const CurlLibrary& api, CURL* curl, const std::string& text) {
    char* e = api.easy_escape(curl, text.c_str(), static_cast<int>(text.size()));
    std::string out = e ? e : "";
    api.free(e);
    return out;
}

bool has_control_character(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Runs the request on `c` to its end.
CURLcode run(const CurlLibrary& api, CURL* c, CURLM* m) {
    if (api.multi_add_handle(m, c) != CURLM_OK) return CURLE_FAILED_INIT;
    // libcurl calls the progress function, and with it looks at the cancel flag, on
    // every round; a short wait keeps a cancel prompt while the server says nothing
    // (curl_easy_perform would look only once a second).
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        if (api.multi_perform(m, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (const CURLMsg* msg = api.multi_info_read(m, &queued))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) code = msg->data.result;
            break;
        }
        if (api.multi_poll(m, nullptr, 0, kCancelCheckMs, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    api.multi_remove_handle(m, c);
    return code;
}

// The file that a download fills before it takes the destination's name: an
// unnamed file in the destination's folder, which the system removes however
// the download ends (a failure, a cancel, Ctrl+C, SIGTERM, a crash). Where the
// file system makes no unnamed files, a hidden .NAME.<pid>-N.part beside it that
// is removed when the download fails.
class PartFile {
  public:
    explicit PartFile(const std::filesystem::path& destination) {
        const std::filesystem::path dir =
            destination.has_parent_path() ? destination.parent_path() : ".";
        fd_ = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            unnamed_ = true;
            return;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error_ = errno;
            return;
        }
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            path_ = dir / ("." + destination.filename().string() + "." +
                           std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part");
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) error_ = errno;
    }
    ~PartFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!unnamed_ && !kept_ && !path_.empty()) ::unlink(path_.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool opened() const { return fd_ >= 0; }
    int error() const { return error_; }

    bool write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = n < 0 ? errno : EIO;
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // Flushes the bytes to the disk and gives the file the destination's name,
    // unless a file of that name has appeared meanwhile; false with error() set.
    bool commit(const std::filesystem::path& destination) {
        if (::fsync(fd_) != 0) return failed(errno);
        if (unnamed_) {
            // An unnamed file is named through its descriptor, and only while it is open;
            // a link refuses an existing name.
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, destination.c_str(),
                         AT_SYMLINK_FOLLOW) != 0)
                return failed(errno);
            const int closed = ::close(fd_);
            fd_ = -1;
            if (closed != 0) {
                const int error = errno;
                ::unlink(destination.c_str());
                return failed(error);
            }
        } else {
            const int closed = ::close(fd_);
            fd_ = -1;
            if (closed != 0) return failed(errno);
            if (!rename_no_replace(destination)) return false;
        }
        kept_ = true;
        const std::filesystem::path dir =
            destination.has_parent_path() ? destination.parent_path() : ".";
        const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd >= 0) {
            ::fsync(dir_fd);
            ::close(dir_fd);
        }
        return true;
    }

  private:
    bool failed(int error) {
        error_ = error;
        return false;
    }

    bool rename_no_replace(const std::filesystem::path& destination) {
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) ==
            0)
            return true;
        // A file system without the no-replace rename: a hard link refuses an existing name too.
        if (errno != EINVAL && errno != ENOSYS) return failed(errno);
        if (::link(path_.c_str(), destination.c_str()) != 0) return failed(errno);
        ::unlink(path_.c_str());
        return true;
    }

    std::filesystem::path path_;
    int fd_ = -1;
    int error_ = 0;
    bool unnamed_ = false;
    bool kept_ = false;
};

// A SIZE answer as a number of bytes; -1 when it is none (negative, not a number).
std::int64_t size_told(std::string_view text) {
    const bool number =
        !text.empty() && text.size() <= 18 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    return number ? std::stoll(std::string(text)) : -1;
}

// The SIZE answer against the bytes that came: a size the server told must be
// the size that arrived; a server that tells none is taken at its data connection.
FtpResult size_check(const std::optional<std::string>& told, std::int64_t received) {
    if (!told) return {};
    const std::string& t = *told;
    const std::int64_t size = size_told(t);
    if (size < 0)
        return failure(FtpError::kRemote,
                       "the server gave the size as \"" + printable_name(t) + "\": no file kept");
    if (size == received) return {};
    return failure(FtpError::kRemote, std::to_string(received) +
                                          " bytes arrived, but the server gave the size as " + t +
                                          ": no file kept");
}

}  // namespace

std::string printable_name(std::string_view name) {
    std::string out;
    const auto escape = [&](unsigned char b) {
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02X", b);
        out += text;
    };
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            escape(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length from the first byte, then the shortest
        // form, no surrogates, nothing beyond U+10FFFF and no C1 control.
        const std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                                   : c >= 0xE0 && c <= 0xEF ? 3
                                   : c >= 0xF0 && c <= 0xF4 ? 4
                                                            : 0;
        bool valid = length > 0 && i + length <= name.size();
        uint32_t code = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto d = static_cast<unsigned char>(name[i + k]);
            valid = (d & 0xC0) == 0x80;
            code = code << 6 | (d & 0x3F);
        }
        valid = valid && !(length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) &&
                !(length == 4 && (code < 0x10000 || code > 0x10FFFF)) &&
                !(code >= 0x80 && code <= 0x9F);
        if (!valid) {
            escape(c);
            ++i;
            continue;
        }
        out.append(name.substr(i, length));
        i += length;
    }
    return out;
}

std::vector<std::string> parse_name_listing(std::string_view text) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view name = text.substr(at, end - at);
        if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
        if (!name.empty()) names.emplace_back(name);
        at = end + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What one libcurl request needs beyond the session's options.
struct FtpClient::Transfer {
    std::string url;
    bool no_body = false;
    bool list_only = false;
    curl_slist* after = nullptr;            // commands sent once in the directory (DELE)
    PartFile* part = nullptr;               // a download's destination
    curl_slist* before = nullptr;           // a download's SIZE, sent just before RETR
    std::int64_t received = 0;              // bytes of a download so far
    std::optional<std::string> size_reply;  // the server's answer to SIZE
    std::int64_t told_size = -1;            // ... when it is a size, for the progress
    std::string* text = nullptr;            // a listing's destination
    std::size_t lines = 0;                  // lines of a listing so far
    std::string refused;                    // why a callback stopped the transfer
    // The rate floor: the bytes moved when the current window began.
    std::chrono::steady_clock::time_point window_start{};
    std::int64_t window_bytes = 0;
    const FtpTimeouts* timeouts = nullptr;
    int source = -1;  // an upload's source
    curl_off_t source_size = -1;
    const FtpTransferHooks* hooks = nullptr;  // never null
    int local_error = 0;                      // errno of a failed local read or write
    // The no-progress watch: bytes moved so far, since when, and whether it struck.
    std::chrono::milliseconds no_progress{};
    curl_off_t moved = -1;
    std::chrono::steady_clock::time_point moved_at{};
    bool stalled = false;

    // False once a transfer moved fewer than the floor's bytes over a whole window.
    bool rate_floor(curl_off_t now_moved) {
        if (part == nullptr && text == nullptr && source < 0) return true;
        const auto now = std::chrono::steady_clock::now();
        const auto window = timeouts->rate_window;
        if (window.count() <= 0 || now - window_start < window) return true;
        const std::int64_t floor = timeouts->min_rate * window.count() / 1000;
        if (now_moved - window_bytes < floor) {
            const auto ms = window.count();
            refused =
                "slower than " + std::to_string(timeouts->min_rate) + " bytes/s for " +
                (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms") +
                ": given up";
            return false;
        }
        window_start = now;
        window_bytes = now_moved;
        return true;
    }
};

FtpClient::FtpClient(FtpTimeouts timeouts, std::string curl_library)
    : timeouts_(timeouts), library_(std::move(curl_library)) {}

FtpClient::~FtpClient() {
    disconnect();
}

FtpResult FtpClient::connect(const FtpAccount& account, const FtpTransferHooks& hooks) {
    disconnect();
    const CurlLibrary& api = curl_library(library_);
    if (!api.error.empty()) return failure(FtpError::kSetUp, api.error);
    const std::string host = url_host(account.host, account.port);
    if (host.empty()) return failure(FtpError::kConnect, "not a host name: " + account.host);
    for (const std::string* text : {&account.user, &account.password, &account.directory})
        if (has_control_character(*text))
            return failure(FtpError::kConnect, "control characters are not allowed");
    api_ = &api;
    curl_ = api.easy_init();
    multi_ = api.multi_init();
    if (curl_ == nullptr || multi_ == nullptr) {
        disconnect();
        return failure(FtpError::kSetUp, "libcurl gives no handle");
    }
    account_ = account;
    origin_ = "ftp://" + host + "/";

    // The log-in alone first, so that a refused log-in and a missing directory stay apart.
    Transfer login{.url = origin_, .no_body = true, .hooks = &hooks};
    FtpResult r = perform(login);
    if (r.ok() && !account.directory.empty()) {
        Transfer cwd{.url = url(""), .no_body = true, .hooks = &hooks};
        r = perform(cwd);
        if (!r.ok() && r.error != FtpError::kCancelled) r.error = FtpError::kDirectory;
    } else if (!r.ok() && r.error != FtpError::kCancelled) {
        r.error = FtpError::kConnect;
    }
    if (!r.ok()) disconnect();
    return r;
}

void FtpClient::disconnect() {
    if (curl_ != nullptr && multi_ != nullptr) {
        // The multi handle says QUIT on the connection it keeps when it is cleaned up, and
        // waits for the answer as long as the response time-out of the last request added
        // to it; one added only for that makes the wait short.
        const CurlLibrary& api = *api_;
        CURL* c = handle(curl_);
        api.easy_reset(c);
        api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        api.easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                        std::max(1L, static_cast<long>(timeouts_.quit.count())));
        if (api.multi_add_handle(multi_handle(multi_), c) == CURLM_OK)
            api.multi_remove_handle(multi_handle(multi_), c);
    }
    if (curl_ != nullptr) api_->easy_cleanup(handle(curl_));
    if (multi_ != nullptr) api_->multi_cleanup(multi_handle(multi_));
    curl_ = nullptr;
    multi_ = nullptr;
    account_.password.assign(account_.password.size(), '\0');
    account_ = {};
}

std::string FtpClient::url(const std::string& file) const {
    std::string u = origin_;
    // A single CWD to the whole directory, as typed: its slashes survive the escaping
    // because libcurl decodes the path before it splits off the file name.
    if (!account_.directory.empty()) u += escaped(*api_, handle(curl_), account_.directory) + "/";
    return u + escaped(*api_, handle(curl_), file);
}

FtpResult FtpClient::download(const std::string& remote, const std::filesystem::path& local,
                              const FtpTransferHooks& hooks) {
    if (!connected()) return failure(FtpError::kNotConnected, "not connected");
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(local, ec)))
        return failure(FtpError::kLocalFile, local.string() + " exists already");
    if (remote.empty() || has_control_character(remote))
        return failure(FtpError::kRemote, "not a file name: " + remote);
    PartFile part(local);
    if (!part.opened())
        return failure(FtpError::kLocalFile, errno_text(local.c_str(), part.error()));
    // The size is asked for separately ('*': a server without SIZE is no failure) and
    // the data read to the end of its connection, so that a size told wrong cannot cut
    // the file short unnoticed.
    const std::string size_command = "*SIZE " + remote;
    curl_slist* before = api_->slist_append(nullptr, size_command.c_str());
    Transfer t{.url = url(remote), .part = &part, .before = before, .hooks = &hooks};
    FtpResult r = perform(t);
    api_->slist_free_all(before);
    if (r.ok()) r = size_check(t.size_reply, t.received);
    if (r.ok() && !part.commit(local)) {
        return part.error() == EEXIST
                   ? failure(FtpError::kLocalFile, local.string() + " exists already")
                   : failure(FtpError::kLocalFile, errno_text(local.c_str(), part.error()));
    }
    return r;
}

FtpResult FtpClient::upload(const std::filesystem::path& local, const std::string& remote,
                            const FtpTransferHooks& hooks) {
    if (!connected()) return failure(FtpError::kNotConnected, "not connected");
    if (remote.empty() || has_control_character(remote))
        return failure(FtpError::kRemote, "not a file name: " + remote);
    const int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure(FtpError::kLocalFile, errno_text(local.c_str(), errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(FtpError::kLocalFile, local.string() + " is not a regular file");
    }
    Transfer t{.url = url(remote), .source = fd, .source_size = st.st_size, .hooks = &hooks};
    FtpResult r = perform(t);
    ::close(fd);
    return r;
}

FtpResult FtpClient::remove(const std::string& remote, const FtpTransferHooks& hooks) {
    if (!connected()) return failure(FtpError::kNotConnected, "not connected");
    if (remote.empty() || has_control_character(remote))
        return failure(FtpError::kRemote, "not a file name: " + remote);
    const std::string command = "DELE " + remote;
    curl_slist* after = api_->slist_append(nullptr, command.c_str());
    Transfer t{.url = url(""), .no_body = true, .after = after, .hooks = &hooks};
    FtpResult r = perform(t);
    api_->slist_free_all(after);
    return r;
}

FtpListing FtpClient::list(const FtpTransferHooks& hooks) {
    FtpListing listing;
    if (!connected()) {
        listing.result = failure(FtpError::kNotConnected, "not connected");
        return listing;
    }
    std::string text;
    Transfer t{.url = url(""), .list_only = true, .text = &text, .hooks = &hooks};
    listing.result = perform(t);
    if (listing.result.ok()) listing.names = parse_name_listing(text);
    return listing;
}

FtpResult FtpClient::perform(Transfer& t) {
    const CurlLibrary& api = *api_;
    CURL* c = handle(curl_);
    // Options go back to their defaults each time; the open connection stays.
    api.easy_reset(c);
    char reason[CURL_ERROR_SIZE] = {};
    api.easy_setopt(c, CURLOPT_ERRORBUFFER, reason);
    api.easy_setopt(c, CURLOPT_URL, t.url.c_str());
    api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    api.easy_setopt(c, CURLOPT_USERNAME, account_.user.c_str());
    api.easy_setopt(c, CURLOPT_PASSWORD, account_.password.c_str());
    api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));
    // The progress function below watches for no progress to the millisecond (libcurl's
    // own low-speed check averages over seconds and strikes seconds late); the response
    // time-out, in whole seconds, stays as a backstop.
    t.no_progress = timeouts_.no_progress;
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(timeouts_.no_progress).count();
    api.easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max(1L, static_cast<long>(seconds)));
    if (t.no_body) api.easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (t.list_only) api.easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
    if (t.after != nullptr) api.easy_setopt(c, CURLOPT_POSTQUOTE, t.after);
    if (t.before != nullptr) {
        api.easy_setopt(c, CURLOPT_PREQUOTE, t.before);
        api.easy_setopt(c, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    }

    using WriteFn = size_t (*)(char*, size_t, size_t, void*);
    WriteFn write = [](char* data, size_t, size_t n, void* user) -> size_t {
        auto& tr = *static_cast<Transfer*>(user);
        // A listing's bytes were taken by the debug function below; a listing over
        // its bounds stops here.
        if (tr.text != nullptr) return tr.refused.empty() ? n : 0;
        if (tr.part != nullptr && !tr.part->write(data, n)) {
            tr.local_error = tr.part->error();
            return 0;
        }
        tr.received += static_cast<std::int64_t>(n);
        return n;
    };
    api.easy_setopt(c, CURLOPT_WRITEFUNCTION, write);
    api.easy_setopt(c, CURLOPT_WRITEDATA, &t);
    if (t.text != nullptr) {
        // libcurl lists in ASCII mode and turns every CR of a listing into a line end
        // before the write function sees it, a lone CR inside a name included. Its
        // debug function gets the bytes as they came off the data connection: the
        // listing is read there, byte for byte as the server sent it.
        using DebugFn = int (*)(CURL*, curl_infotype, char*, size_t, void*);
        DebugFn listing = [](CURL*, curl_infotype type, char* data, size_t n, void* user) {
            auto& tr = *static_cast<Transfer*>(user);
            if (type != CURLINFO_DATA_IN || !tr.refused.empty()) return 0;
            tr.text->append(data, n);
            tr.lines += static_cast<std::size_t>(std::count(data, data + n, '\n'));
            if (tr.text->size() > kFtpListingMaxBytes || tr.lines > kFtpListingMaxNames)
                tr.refused = "the listing is longer than " + std::to_string(kFtpListingMaxNames) +
                             " names or " + std::to_string(kFtpListingMaxBytes >> 20) +
                             " MB: not read";
            return 0;
        };
        api.easy_setopt(c, CURLOPT_DEBUGFUNCTION, listing);
        api.easy_setopt(c, CURLOPT_DEBUGDATA, &t);
        api.easy_setopt(c, CURLOPT_VERBOSE, 1L);
    }
    if (t.before != nullptr) {
        // The server's replies: the one to SIZE is the only 213 of a download.
        WriteFn reply = [](char* data, size_t, size_t n, void* user) -> size_t {
            auto& tr = *static_cast<Transfer*>(user);
            std::string_view line(data, n);
            if (line.starts_with("213 ")) {
                line.remove_prefix(4);
                while (!line.empty() &&
                       (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
                    line.remove_suffix(1);
                tr.size_reply = std::string(line);
                tr.told_size = size_told(line);
            }
            return n;
        };
        api.easy_setopt(c, CURLOPT_HEADERFUNCTION, reply);
        api.easy_setopt(c, CURLOPT_HEADERDATA, &t);
    }
    if (t.source >= 0) {
        WriteFn read = [](char* data, size_t size, size_t n, void* user) -> size_t {
            auto& tr = *static_cast<Transfer*>(user);
            for (;;) {
                const ssize_t got = ::read(tr.source, data, size * n);
                if (got >= 0) return static_cast<size_t>(got);
                if (errno != EINTR) break;
            }
            tr.local_error = errno;
            return CURL_READFUNC_ABORT;
        };
        api.easy_setopt(c, CURLOPT_UPLOAD, 1L);
        // libcurl's 64 kB default makes one small send per read; large blocks keep pace
        // with a local link.
        api.easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBlock);
        api.easy_setopt(c, CURLOPT_READFUNCTION, read);
        api.easy_setopt(c, CURLOPT_READDATA, &t);
        api.easy_setopt(c, CURLOPT_INFILESIZE_LARGE, t.source_size);
    }
    // Every request, the log-in included, looks at the cancel flag here.
    using ProgressFn = int (*)(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    ProgressFn progress = [](void* user, curl_off_t dl_total, curl_off_t dl_now,
                             curl_off_t ul_total, curl_off_t ul_now) -> int {
        auto& tr = *static_cast<Transfer*>(user);
        if (tr.hooks->cancel != nullptr && tr.hooks->cancel->load()) return 1;
        const auto now = std::chrono::steady_clock::now();
        if (dl_now + ul_now != tr.moved) {
            tr.moved = dl_now + ul_now;
            tr.moved_at = now;
        } else if (now - tr.moved_at >= tr.no_progress) {
            tr.stalled = true;
            return 1;
        }
        const bool up = tr.source >= 0;
        if (!tr.rate_floor(up ? ul_now : dl_now)) return 1;
        if (tr.hooks->progress && (up || tr.part != nullptr)) {
            // A download reads to the end of its data, so the size is the one SIZE told.
            const curl_off_t total = up ? ul_total : dl_total > 0 ? dl_total : tr.told_size;
            tr.hooks->progress(up ? ul_now : dl_now, total > 0 ? total : -1);
        }
        return 0;
    };
    t.timeouts = &timeouts_;
    t.window_start = std::chrono::steady_clock::now();
    api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    api.easy_setopt(c, CURLOPT_XFERINFODATA, &t);

    const CURLcode code = run(api, c, multi_handle(multi_));
    // Nothing may point into this frame once it returns.
    api.easy_reset(c);
    if (code == CURLE_OK) return {};
    if (!t.refused.empty()) return failure(FtpError::kRemote, t.refused);
    if (code == CURLE_ABORTED_BY_CALLBACK && t.stalled)
        return failure(FtpError::kLost,
                       "nothing moved for " + std::to_string(t.no_progress.count()) + " ms");
    if (code == CURLE_ABORTED_BY_CALLBACK) return failure(FtpError::kCancelled, "cancelled");
    if (t.local_error != 0) return failure(FtpError::kLocalFile, std::strerror(t.local_error));
    switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_FTP_ACCEPT_TIMEOUT:
            return failure(FtpError::kLost, reason[0] != 0 ? reason : api.easy_strerror(code));
        default:
            break;
    }
    return failure(FtpError::kRemote, reason[0] != 0 ? reason : api.easy_strerror(code));
}

}  // namespace kestrel
