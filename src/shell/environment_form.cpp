/*
 * Converts between Settings and the environment dialog's text fields. It fills them with pages and
 * periods in edit units and reads them back onto a copy of the given settings. The write state
 * changes only through the password check and set_write_allowed.
 */
#include "shell/environment_form.h"

#include <algorithm>

#include "shell/dialog_text.h"

namespace kestrel {

namespace {

// The lock's password, held in the program and never in Kestrel.ini.
constexpr std::string_view kWritePassword = "vrkmtqsz";

// This is the highest page number the two-character page field holds.
constexpr int kLastPage = 99;

// A period field as milliseconds; a typed minus gives 0, as an empty field does.
int32_t read_period_ms(std::string_view text, int32_t unit_ms) {
    // For example, "15" in the LAN field gives 15 × 10 = 150 ms, and "-3" gives 0.
    return std::max(read_field_int(text, kPeriodChars), 0) * unit_ms;
}

}  // namespace

EnvironmentForm fill_environment(const Settings& s) {
    EnvironmentForm form;
    form.start_page = std::to_string(s.start_page);
    // Integer division drops the remainder: 155 ms shows as "15" and is registered back as 150 ms.
    form.lan_period = std::to_string(s.refresh_ms_lan / kLanPeriodUnitMs);
    form.rs_period = std::to_string(s.refresh_ms_serial / kRsPeriodUnitMs);
    form.write_state = s.write_mode != 0 ? kWriteAllowedText : kWriteLockedText;
    return form;
}

int read_page(std::string_view page_text) {
    return std::clamp(read_field_int(page_text, kPageChars), 0, kLastPage);
}

std::string step_page(std::string_view page_text, int delta) {
    // Clamping after the step keeps "99" at 99 under "+" and "0" at 0 under "-".
    return std::to_string(std::clamp(read_page(page_text) + delta, 0, kLastPage));
}

PasswordCheck check_password(EnvironmentForm& form) {
    const bool matches = first_chars(form.password, kPasswordChars) == kWritePassword;
    form.password.clear();
    return matches ? PasswordCheck::kMatches : PasswordCheck::kWrong;
}

void set_write_allowed(EnvironmentForm& form, bool allowed) {
    form.write_state = allowed ? kWriteAllowedText : kWriteLockedText;
}

Settings register_environment(const EnvironmentForm& form, const Settings& settings) {
    Settings s = settings;
    s.start_page = read_page(form.start_page);
    s.refresh_ms_lan = read_period_ms(form.lan_period, kLanPeriodUnitMs);
    s.refresh_ms_serial = read_period_ms(form.rs_period, kRsPeriodUnitMs);
    // Any text other than kWriteAllowedText, including an empty one, registers as locked.
    s.write_mode = form.write_state == kWriteAllowedText ? 1 : 0;
    return s;
}

}  // namespace kestrel
