// The FTP transfer dialog's logic without widgets: the six texts read at
// connection, the two states (not connected, connected), the file operations
// and the messages each of them shows.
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

class FtpTransferModel {
  public:
    using Messages = std::vector<std::string>;

    explicit FtpTransferModel(FtpTimeouts timeouts = {});

    bool connected() const { return connected_; }

    // Each operation blocks until the server has answered, or until the hooks'
    // cancel flag is set, and returns the messages to show, in order. The texts
    // are read here and only here: the operations below use them as they were,
    // whatever the fields show later.
    Messages connect(const FtpFields& fields, const FtpTransferHooks& hooks = {});
    // Nothing when not connected; otherwise the two disconnect messages.
    Messages disconnect();
    Messages download(const FtpTransferHooks& hooks = {});
    Messages upload(const FtpTransferHooks& hooks = {});
    Messages remove(const FtpTransferHooks& hooks = {});
    // Empties the list, then fills it with every name in the server's directory.
    Messages list(const FtpTransferHooks& hooks = {});

    // The names found by the last list, sorted.
    const std::vector<std::string>& names() const { return names_; }
    // The texts as read at the last connection (cut to their lengths).
    const FtpFields& read_at_connection() const { return fields_; }
    // Why the last operation failed, in libcurl's words, for a log; never the password.
    const std::string& last_reason() const { return last_reason_; }
    // True when the last operation ended because its cancel flag was set.
    bool cancelled() const { return last_error_ == FtpError::kCancelled; }

  private:
    // Keeps why `r` failed for last_reason() and cancelled().
    void note(const FtpResult& r);
    Messages outcome(const FtpResult& r, const char* success, const char* failure);

    FtpClient client_;
    bool connected_ = false;
    FtpFields fields_;
    std::vector<std::string> names_;
    std::string last_reason_;
    FtpError last_error_ = FtpError::kNone;
};

}  // namespace kestrel
