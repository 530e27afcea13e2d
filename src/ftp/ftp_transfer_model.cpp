#include "ftp/ftp_transfer_model.h"

namespace kestrel {

namespace {

// The first `length` characters of a UTF-8 text; a character is never cut in two.
std::string first_characters(const std::string& text, std::size_t length) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool starts_character = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        if (starts_character && count++ == length) return text.substr(0, at);
    }
    return text;
}

}  // namespace

FtpFields ftp_default_fields(const std::string& default_host, const std::filesystem::path& home) {
    return {.login = "MELSEC",
            .password = "QTRVXK",
            .host = default_host,
            .directory = "",
            .file = "MAIN1.QPG",
            .destination = (home / "MAIN1.QPG").string()};
}

FtpTransferModel::FtpTransferModel(FtpTimeouts timeouts) : client_(timeouts) {}

FtpTransferModel::Messages FtpTransferModel::connect(const FtpFields& fields,
                                                     const FtpTransferHooks& hooks) {
    note({});
    if (connected_) return {"すでに接続済みです"};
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
    const FtpResult r = client_.connect(
        {.host = f.host, .user = f.login, .password = f.password, .directory = f.directory}, hooks);
    note(r);
    switch (r.error) {
        case FtpError::kNone:
            connected_ = true;
            return {"FTPに接続しました"};
        case FtpError::kSetUp:
            return {"Internetを開けません"};
        case FtpError::kDirectory:
            return {"ディレクトリの設定ができません"};
        default:
            return {"接続中にエラー発生"};
    }
}

FtpTransferModel::Messages FtpTransferModel::disconnect() {
    note({});
    if (!connected_) return {};
    client_.disconnect();
    connected_ = false;
    return {"FTPから切断しました", "Internetから切断しました"};
}

void FtpTransferModel::note(const FtpResult& r) {
    last_reason_ = r.reason;
    last_error_ = r.error;
}

FtpTransferModel::Messages FtpTransferModel::outcome(const FtpResult& r, const char* success,
                                                     const char* failure) {
    note(r);
    return {r.ok() ? success : failure};
}

FtpTransferModel::Messages FtpTransferModel::download(const FtpTransferHooks& hooks) {
    note({});
    if (!connected_) return {"接続されていません"};
    return outcome(client_.download(fields_.file, fields_.destination, hooks),
                   "ダウンロードが完了しました", "ダウンロードに失敗しました。");
}

FtpTransferModel::Messages FtpTransferModel::upload(const FtpTransferHooks& hooks) {
    note({});
    if (!connected_) return {"接続されていません"};
    return outcome(client_.upload(fields_.destination, fields_.file, hooks),
                   "アップロードが完了しました", "アップロードに失敗しました");
}

FtpTransferModel::Messages FtpTransferModel::remove(const FtpTransferHooks& hooks) {
    note({});
    if (!connected_) return {"接続されていません"};
    return outcome(client_.remove(fields_.file, hooks), "ファイル削除が完了しました",
                   "ファイル削除に失敗しました");
}

FtpTransferModel::Messages FtpTransferModel::list(const FtpTransferHooks& hooks) {
    note({});
    if (!connected_) return {"接続されていません"};
    names_.clear();
    FtpListing listing = client_.list(hooks);
    note(listing.result);
    // A search that finds nothing fails to start, as on the PLC's own tools.
    if (!listing.result.ok() || listing.names.empty()) return {"ファイル検索に失敗しました"};
    names_ = std::move(listing.names);
    return {"ファイル検索が完了しました"};
}

}  // namespace kestrel
