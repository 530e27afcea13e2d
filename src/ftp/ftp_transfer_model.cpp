/*
 * Holds the fields of an FTP transfer form and turns each FtpClient call into the messages to
 * show. connect clips every field to its length, checks the required ones and logs in; download,
 * upload and remove then act on the stored file and destination, list fills the name list, and
 * pick makes one listed name the new file. Every operation that talks to the server first clears
 * the last result through note and then records its own, so last_reason_ and last_error_ describe
 * only the latest call.
 */
#include "ftp/ftp_transfer_model.h"

namespace kestrel {

namespace {

// The first `length` characters of a UTF-8 text; a character is never cut in two.
std::string first_characters(const std::string& text, std::size_t length) {
    // Counts lead bytes only (the && skips count++ on continuation bytes) and cuts before the lead
    // byte numbered length+1: "aé b" with length 2 gives "aé", since the space at byte 3 is the
    // third lead byte.
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool starts_character = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        if (starts_character && count++ == length) return text.substr(0, at);
    }
    return text;
}

// Why a file operation failed, in the user's words.
std::string cause(const FtpResult& r, FtpFileOp op, const std::filesystem::path& destination) {
    const bool download = op == FtpFileOp::kDownload;
    // kConnect, kLost, kSetUp, kDirectory and kNotConnected all fall to the default text.
    switch (r.error) {
        case FtpError::kRemote:
            return "サーバーが拒否しました";
        case FtpError::kLocalFile: {
            // Existence is checked after the failure to tell a name already taken from a folder
            // that can't be written; an error from exists counts as absent.
            std::error_code ec;
            if (download && std::filesystem::exists(destination, ec))
                return "保存先に同じ名前のファイルがあります";
            return download ? "保存先に書き込めません" : "保存先のファイルを読めません";
        }
        case FtpError::kCancelled:
            return "中止しました";
        default:
            return "接続が切れました";
    }
}

}  // namespace

FtpFields ftp_default_fields(const std::string& default_host, const std::filesystem::path& home) {
    // The destination starts in `home` under the same name as the remote file.
    return {.login = "MELSEC",
            .password = "QTRVXK",
            .host = default_host,
            .directory = "",
            .file = "MAIN1.QPG",
            .destination = (home / "MAIN1.QPG").string()};
}

FtpFields ftp_opening_fields(const std::string& default_host, const std::filesystem::path& home,
                             const FtpRemembered& remembered) {
    FtpFields f = ftp_default_fields(default_host, home);
    // An empty remembered host keeps the default, but the remembered directory is taken even when
    // empty, and a remembered file also moves the destination to home/file.
    if (!remembered.host.empty()) f.host = remembered.host;
    f.directory = remembered.directory;
    if (!remembered.file.empty()) {
        f.file = remembered.file;
        f.destination = (home / remembered.file).string();
    }
    return f;
}

FtpTransferModel::FtpTransferModel(FtpTimeouts timeouts, std::string curl_library)
    : client_(timeouts, std::move(curl_library)) {}

FtpTransferModel::Messages FtpTransferModel::connect(const FtpFields& fields,
                                                     const FtpTransferHooks& hooks) {
    note({});
    // Returns before fields_ is overwritten, so the fields of the live session stay as they were.
    if (connected_) return {"すでに接続済みです"};
    // The clipped fields are stored before the check below, so even a rejected attempt replaces
    // the previous fields.
    fields_ = {.login = first_characters(fields.login, kFtpNameLength),
               .password = first_characters(fields.password, kFtpNameLength),
               .host = first_characters(fields.host, kFtpNameLength),
               .directory = first_characters(fields.directory, kFtpNameLength),
               .file = first_characters(fields.file, kFtpPathLength),
               .destination = first_characters(fields.destination, kFtpPathLength)};
    const FtpFields& f = fields_;
    if (f.login.empty() || f.password.empty() || f.host.empty() || f.file.empty() ||
        f.destination.empty())
        return {"アカウント・ホスト名・ファイル名が設定されていません"};
    // No port is passed, so the client's default port is used unless the host carries ":port".
    const FtpResult r = client_.connect(
        {.host = f.host, .user = f.login, .password = f.password, .directory = f.directory}, hooks);
    note(r);
    // Only kSetUp shows libcurl's reason; the other failures keep it in last_reason_ alone.
    switch (r.error) {
        case FtpError::kNone:
            connected_ = true;
            return {"FTPに接続しました"};
        case FtpError::kSetUp:
            // What is missing (libcurl not installed, say), for whoever has to mend it.
            return {"Internetを開けません\n" + r.reason};
        case FtpError::kDirectory:
            return {"ディレクトリの設定ができません"};
        default:
            return {"接続中にエラー発生"};
    }
}

FtpTransferModel::Messages FtpTransferModel::disconnect() {
    note({});
    // Disconnecting twice gives no message the second time.
    if (!connected_) return {};
    client_.disconnect();
    connected_ = false;
    return {"FTPから切断しました", "Internetから切断しました"};
}

void FtpTransferModel::note(const FtpResult& r) {
    last_reason_ = r.reason;
    last_error_ = r.error;
}

FtpTransferModel::Messages FtpTransferModel::outcome(const FtpResult& r, FtpFileOp op) {
    note(r);
    struct Texts {
        const char* success;
        const char* failure;
    };
    static constexpr Texts kTexts[] = {
        {"ダウンロードが完了しました", "ダウンロードに失敗しました。"},
        {"アップロードが完了しました", "アップロードに失敗しました"},
        {"ファイル削除が完了しました", "ファイル削除に失敗しました"},
    };
    // The row is picked by op's numeric value, so this table's order has to match FtpFileOp's.
    const Texts& t = kTexts[static_cast<int>(op)];
    // Arrows point from source to target: remote → local for a download, local → remote for an
    // upload.
    const std::string what = op == FtpFileOp::kDownload ? fields_.file + " → " + fields_.destination
                             : op == FtpFileOp::kUpload ? fields_.destination + " → " + fields_.file
                                                        : fields_.file;
    if (r.ok()) return {std::string(t.success) + "\n" + what};
    return {std::string(t.failure) + "\n" + what + "\n" + cause(r, op, fields_.destination)};
}

bool FtpTransferModel::pick(const std::string& name) {
    // Dot names and path separators are refused so the name can only name a file inside the
    // session directory and the destination folder.
    if (!connected_ || name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string::npos)
        return false;
    const std::string file = first_characters(name, kFtpPathLength);
    const std::filesystem::path folder = std::filesystem::path(fields_.destination).parent_path();
    fields_.file = file;
    // The destination keeps its folder and takes the new name: "/home/u/MAIN1.QPG" with "B.QPG"
    // becomes "/home/u/B.QPG", clipped again because the joined path can be longer.
    fields_.destination = first_characters((folder / file).string(), kFtpPathLength);
    return true;
}

std::string FtpTransferModel::remove_question() const {
    return fields_.file + " を削除しますか？";
}

FtpTransferModel::Messages FtpTransferModel::download(const FtpTransferHooks& hooks) {
    note({});
    if (!connected_) return {"接続されていません"};
    return outcome(client_.download(fields_.file, fields_.destination, hooks),
                   FtpFileOp::kDownload);
}

FtpTransferModel::Messages FtpTransferModel::upload(const FtpTransferHooks& hooks) {
    note({});
    if (!connected_) return {"接続されていません"};
    return outcome(client_.upload(fields_.destination, fields_.file, hooks), FtpFileOp::kUpload);
}

FtpTransferModel::Messages FtpTransferModel::remove(const FtpTransferHooks& hooks) {
    note({});
    if (!connected_) return {"接続されていません"};
    return outcome(client_.remove(fields_.file, hooks), FtpFileOp::kRemove);
}

FtpTransferModel::Messages FtpTransferModel::list(const FtpTransferHooks& hooks) {
    note({});
    if (!connected_) return {"接続されていません"};
    // Cleared before the request, so a failed listing leaves no stale names.
    names_.clear();
    FtpListing listing = client_.list(hooks);
    note(listing.result);
    // A search that finds nothing fails to start, as on the PLC's own tools.
    if (!listing.result.ok() || listing.names.empty()) return {"ファイル検索に失敗しました"};
    names_ = std::move(listing.names);
    return {"ファイル検索が完了しました"};
}

}  // namespace kestrel
