// The environment settings and page jump dialogs without widgets: the start
// page, the refresh periods, the password-guarded write lock, and the page
// number's "+" / "-".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/settings.h"

namespace kestrel {

// Control ids of the environment dialog; the page jump uses kPage, kPlus,
// kMinus and kClose.
namespace environment_id {
inline constexpr int kPage = 435;
inline constexpr int kPlus = 332;
inline constexpr int kMinus = 317;
inline constexpr int kLanPeriod = 442;
inline constexpr int kRsPeriod = 443;
inline constexpr int kWriteState = 512;
inline constexpr int kPassword = 418;
inline constexpr int kCheck = 320;
inline constexpr int kRegister = 326;
inline constexpr int kClose = 314;
inline constexpr int kHelp = 315;
inline constexpr int kStartPageGroup = 685;
inline constexpr int kPeriodGroup = 686;
inline constexpr int kWriteGroup = 687;
inline constexpr int kLanLabel = 509;
inline constexpr int kRsLabel = 510;
inline constexpr int kLanUnit = 511;
inline constexpr int kRsUnit = 502;
inline constexpr int kPasswordLabel = 503;
}  // namespace environment_id

inline constexpr const char* kWriteAllowedText = "書込可能";
inline constexpr const char* kWriteLockedText = "書込不可";
inline constexpr const char* kPasswordCaption = "パスワード確認";
inline constexpr const char* kPasswordOkText = "照合OK YESで書換可能 NOで書換不可";
inline constexpr const char* kPasswordNgText = "照合NG 間違っています";

// Characters read back from the fields.
inline constexpr std::size_t kPageChars = 2;
inline constexpr std::size_t kPeriodChars = 2;
inline constexpr std::size_t kPasswordChars = 8;
// The periods are edited in these units of milliseconds.
inline constexpr int32_t kLanPeriodUnitMs = 10;
inline constexpr int32_t kRsPeriodUnitMs = 100;

struct EnvironmentForm {
    std::string start_page;   // a page number
    std::string lan_period;   // x 10 ms
    std::string rs_period;    // x 100 ms
    std::string write_state;  // kWriteAllowedText or kWriteLockedText
    std::string password;
};

EnvironmentForm fill_environment(const Settings& settings);

// "+" (delta 1) or "-" (delta -1) on a page number field: the page read from
// it, one up or down within 0..99, as the field's new text. A typed minus
// counts as page 0.
std::string step_page(std::string_view page_text, int delta);

// A page field read as a page: decimal, at most 2 characters, within 0..99
// (empty gives 0, a typed minus never becomes a page).
int read_page(std::string_view page_text);

enum class PasswordCheck { kMatches, kWrong };
// "確認": compares the typed password and empties the field. On kMatches ask
// kPasswordOkText (Yes / No / Cancel) and pass a Yes or No to set_write_allowed;
// on kWrong tell kPasswordNgText. Both under kPasswordCaption.
PasswordCheck check_password(EnvironmentForm& form);
void set_write_allowed(EnvironmentForm& form, bool allowed);

// "登録": the settings as the fields give them. "閉じる" applies nothing.
Settings register_environment(const EnvironmentForm& form, const Settings& settings);

}  // namespace kestrel
