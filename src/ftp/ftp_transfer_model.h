// The FTP transfer dialog's logic without widgets: the six texts read at
// connection, the two states (not connected, connected), the file operations
// and the messages each of them shows. While connected the texts in use are
// the ones shown (the dialog greys the fields); a name picked from the listing
// becomes the file of the next operation.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "ftp/ftp_client.h"

namespace kestrel {

// Every message of the dialog is shown under this caption.
inline constexpr const char* kFtpCaption = "FTP通信";

// The dialog's controls.
enum FtpControlId : int {
    kFtpIdLogin = 434,
    kFtpIdPassword = 413,
    kFtpIdHost = 414,
    kFtpIdDirectory = 415,
    kFtpIdFile = 416,         // the file on the server
    kFtpIdDestination = 417,  // the file on this computer
    kFtpIdConnect = 317,
    kFtpIdDisconnect = 332,
    kFtpIdDownload = 316,
    kFtpIdUpload = 315,
    kFtpIdDelete = 335,
    kFtpIdDir = 324,
    kFtpIdList = 642,
    kFtpIdClose = 334,
    kFtpIdNote = 516,
};

// Longest texts taken from the fields, in characters.
inline constexpr std::size_t kFtpNameLength = 61;   // log-in, password, host, directory
inline constexpr std::size_t kFtpPathLength = 257;  // file on the server, file on this computer

struct FtpFields {
    std::string login;
    std::string password;
    std::string host;
    std::string directory;
    std::string file;
    std::string destination;
};

// The fields as every opening of the dialog starts them: the host is the default
// PLC address, the destination MAIN1.QPG in the home folder.
FtpFields ftp_default_fields(const std::string& default_host, const std::filesystem::path& home);

// The host, folder and file name kept between runs (never the login or the
// password); an empty text leaves the default.
struct FtpRemembered {
    std::string host;
    std::string directory;
    std::string file;
    bool operator==(const FtpRemembered&) const = default;
};
// The default fields with the remembered names in: a remembered file name is
// also the destination's, in the home folder.
FtpFields ftp_opening_fields(const std::string& default_host, const std::filesystem::path& home,
                             const FtpRemembered& remembered);

enum class FtpFileOp { kDownload, kUpload, kRemove };

class FtpTransferModel {
  public:
    using Messages = std::vector<std::string>;

    // `curl_library`: the libcurl its client loads (see FtpClient).
    explicit FtpTransferModel(FtpTimeouts timeouts = {}, std::string curl_library = kCurlLibrary);

    bool connected() const { return connected_; }

    // Each operation blocks until the server has answered, or until the hooks'
    // cancel flag is set, and returns the messages to show, in order. The texts
    // are read here; after that only pick() changes the file names in use.
    // Every message of a file operation names its file, and a failure says why.
    Messages connect(const FtpFields& fields, const FtpTransferHooks& hooks = {});
    // Nothing when not connected; otherwise the two disconnect messages.
    Messages disconnect();
    Messages download(const FtpTransferHooks& hooks = {});
    Messages upload(const FtpTransferHooks& hooks = {});
    Messages remove(const FtpTransferHooks& hooks = {});
    // Empties the list, then fills it with every name in the server's directory.
    Messages list(const FtpTransferHooks& hooks = {});

    // While connected: `name` (from the listing) becomes the file on the server,
    // and the file of the same name in the destination's folder the file on this
    // computer. False, with nothing changed, when not connected or when the name
    // is no plain file name ("..", "a/b"), which could lead out of that folder.
    bool pick(const std::string& name);
    // The question asked before remove(): "MAIN1.QPG を削除しますか？".
    std::string remove_question() const;

    // The names found by the last list, sorted.
    const std::vector<std::string>& names() const { return names_; }
    // The texts in use: as read at the last connection (cut to their lengths),
    // with the file names of the last pick().
    const FtpFields& in_use() const { return fields_; }
    // Why the last operation failed, in libcurl's words, for a log; never the password.
    const std::string& last_reason() const { return last_reason_; }
    bool last_ok() const { return last_error_ == FtpError::kNone; }
    // True when the last operation ended because its cancel flag was set.
    bool cancelled() const { return last_error_ == FtpError::kCancelled; }

  private:
    // Keeps why `r` failed for last_reason() and cancelled().
    void note(const FtpResult& r);
    // The message of a file operation: its text, the file or files it worked on
    // and, for a failure, why.
    Messages outcome(const FtpResult& r, FtpFileOp op);

    FtpClient client_;
    bool connected_ = false;
    FtpFields fields_;
    std::vector<std::string> names_;
    std::string last_reason_;
    FtpError last_error_ = FtpError::kNone;
};

}  // namespace kestrel
