// The PLC connection, environment and page jump dialogs' logic without widgets:
// what the controls show at opening and what the buttons make of them.
#include <gtest/gtest.h>

#include <fstream>

#include "shell/dialog_text.h"
#include "shell/environment_form.h"
#include "shell/help_documents.h"
#include "shell/plc_connection_form.h"
#include "tests_common/env_var.h"
#include "tests_common/settings_form_cases.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

TEST(PlcConnectionForm, OpeningShowsTheSettingsAndTheStoredComEvenWhenNotListed) {
    Settings s;
    s.plc_ip1 = 10, s.plc_ip2 = 0, s.plc_ip3 = 7, s.plc_ip4 = 200, s.plc_port = 5000;
    s.ascii_code = 1, s.connection_mode = 1, s.com_port = 3;
    // The list offers ports 1 and 10 only. The stored port 3 is still shown as COM3 in the text
    // field, so pressing OK without any edits gives back the stored settings unchanged.
    const PlcConnectionForm form = fill_plc_connection(s, {{1, "/dev/ttyS0"}, {10, "/dev/x"}});
    EXPECT_EQ(form.address, (std::array<std::string, 4>{"10", "0", "7", "200"}));
    EXPECT_EQ(form.port, "5000");
    EXPECT_TRUE(form.ascii);
    EXPECT_TRUE(form.rs232c);
    EXPECT_EQ(form.com_text, "COM3");
    EXPECT_EQ(form.com_list.size(), 2u);

    const PlcConnectionResult ok = apply_plc_connection(form, s);
    EXPECT_FALSE(ok.bad_com_port);
    EXPECT_EQ(ok.settings, s) << "OK without changes keeps every setting, COM3 included";
}

TEST(PlcConnectionForm, OkTakesTheFieldsAndTheComTextOnlyWhenItNamesAPort) {
    const Settings stored;  // LAN, binary, COM3, the default address
    for (const ComTextCase& c : kComTextCases) {
        SCOPED_TRACE(c.com_text);
        // Every row starts from the default settings and edits the address, port and code in the
        // same way. Only the COM text and the line choice differ between rows, and the expected
        // port, mode and bad flag come from the shared case table.
        PlcConnectionForm form = fill_plc_connection(stored, {});
        form.address = {"127", "0", "0", "1"};
        form.port = "1051";
        form.ascii = true;
        form.rs232c = c.rs232c;
        form.com_text = c.com_text;
        const PlcConnectionResult r = apply_plc_connection(form, stored);
        EXPECT_EQ(r.bad_com_port, c.bad);
        EXPECT_EQ(r.settings.com_port, c.com);
        EXPECT_EQ(r.settings.connection_mode, c.mode);
        // The address, port and code stay changed whether or not the COM text was usable.
        EXPECT_EQ(r.settings.plc_ip1, 127);
        EXPECT_EQ(r.settings.plc_ip4, 1);
        EXPECT_EQ(r.settings.plc_port, 1051);
        EXPECT_EQ(r.settings.ascii_code, 1);
    }
}

TEST(PlcConnectionForm, AnAddressPartOrPortOutOfRangeKeepsTheStoredValue) {
    Settings stored;
    stored.plc_ip1 = 10, stored.plc_ip2 = 20, stored.plc_port = 1050;
    struct Case {
        const char* part1;
        const char* port;
        int32_t plc_ip1;
        int32_t plc_port;
    };
    // The rows probe both ends of each field. An address part is taken from 0 to 255 and the port
    // from 1 to 65535; 256, -1, 0 for the port, 65536 and an empty port all keep the stored 10 and
    // 1050. An empty address part reads as 0 instead. In the last row the address field is read to
    // three characters, so 1234 gives 123, and the port to five, so 1234567 gives 12345.
    const Case cases[] = {
        {"192", "1", 192, 1},
        {"255", "65535", 255, 65535},
        {"0", "5000", 0, 5000},
        {"256", "0", 10, 1050},
        {"999", "", 10, 1050},
        {"-1", "65536", 10, 1050},
        {"", "99999", 0, 1050},           // an emptied address part is 0, as the field reads it
        {"1234", "1234567", 123, 12345},  // only the characters the field holds are read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part1) + " / " + c.port);
        PlcConnectionForm form = fill_plc_connection(stored, {});
        form.address[0] = c.part1;
        form.port = c.port;
        const PlcConnectionResult r = apply_plc_connection(form, stored);
        EXPECT_EQ(r.settings.plc_ip1, c.plc_ip1);
        // Only the first address part is edited, so the second must come through as stored in
        // every row.
        EXPECT_EQ(r.settings.plc_ip2, 20);
        EXPECT_EQ(r.settings.plc_port, c.plc_port);
    }
}

TEST(PlcConnectionForm, DeviceHintNamesThePathAndSaysWhenItIsMissing) {
    TempDir dir;
    const std::string present = (dir.path() / "pty").string();
    // The hint looks at the named path on disk, so one file is made here and the other path is
    // left absent.
    std::ofstream(present) << "";
    EnvVar com5("KESTREL_COM5", present.c_str());
    EnvVar com6("KESTREL_COM6", (dir.path() / "gone").string().c_str());
    EnvVar com200("KESTREL_COM200", nullptr);
    EXPECT_EQ(com_device_hint("COM5"), present);
    EXPECT_EQ(com_device_hint("COM6"), (dir.path() / "gone").string() + "（ありません）");
    EXPECT_EQ(com_device_hint("COM200"), "（割当なし）");
    // Text that names no usable port, such as COM0 or abc, gets an empty hint, not the unassigned
    // one that COM200 gets.
    EXPECT_EQ(com_device_hint("COM0"), "");
    EXPECT_EQ(com_device_hint("abc"), "");
}

TEST(EnvironmentForm, PeriodsShowInTheirUnitsAndStoreBackInMilliseconds) {
    for (const PeriodCase& c : kPeriodCases) {
        SCOPED_TRACE(c.lan_ms);
        Settings s;
        s.refresh_ms_lan = c.lan_ms, s.refresh_ms_serial = c.rs_ms;
        EnvironmentForm form = fill_environment(s);
        EXPECT_EQ(form.lan_period, c.lan_shown);
        EXPECT_EQ(form.rs_period, c.rs_shown);
        // A row without typed text leaves that field as it was shown. The stored value then checks
        // the round trip from milliseconds to the shown unit and back.
        if (c.lan_typed) form.lan_period = c.lan_typed;
        if (c.rs_typed) form.rs_period = c.rs_typed;
        const Settings stored = register_environment(form, s);
        EXPECT_EQ(stored.refresh_ms_lan, c.lan_stored);
        EXPECT_EQ(stored.refresh_ms_serial, c.rs_stored);
    }
}

TEST(EnvironmentForm, PasswordUnlocksOnlyWithYesAndOnlyThroughRegister) {
    Settings locked;
    EnvironmentForm form = fill_environment(locked);
    EXPECT_EQ(form.write_state, "書込不可");

    // A matching password only empties the field. Writing becomes allowed through
    // set_write_allowed, which stands for the Yes answer, and it reaches the settings only through
    // register_environment, as the untouched write_mode of locked shows.
    form.password = kWritePassword;
    EXPECT_EQ(check_password(form), PasswordCheck::kMatches);
    EXPECT_EQ(form.password, "") << "the field is emptied after the check";
    set_write_allowed(form, true);  // Yes
    EXPECT_EQ(form.write_state, "書込可能");
    EXPECT_EQ(locked.write_mode, 0) << "閉じる applies nothing";
    EXPECT_EQ(register_environment(form, locked).write_mode, 1);

    Settings allowed;
    allowed.write_mode = 1;
    form = fill_environment(allowed);
    EXPECT_EQ(form.write_state, "書込可能");
    form.password = kWritePassword;
    ASSERT_EQ(check_password(form), PasswordCheck::kMatches);
    // No after a matching password turns writing off again, so the same check serves both to lock
    // and to unlock.
    set_write_allowed(form, false);  // No
    EXPECT_EQ(register_environment(form, allowed).write_mode, 0);
}

TEST(EnvironmentForm, WrongPasswordsAreRefusedAndEmptied) {
    for (const char* typed : kWrongPasswords) {
        SCOPED_TRACE(typed);
        EnvironmentForm form = fill_environment(Settings{});
        form.password = typed;
        EXPECT_EQ(check_password(form), PasswordCheck::kWrong);
        EXPECT_EQ(form.password, "");
        // A refused password leaves the registered settings unable to write.
        EXPECT_EQ(register_environment(form, Settings{}).write_mode, 0);
    }
}

TEST(PageFieldModel, PlusAndMinusStayWithinThePagesAndMinusTextIsNoPage) {
    for (const PageFieldCase& c : kPageFieldCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(step_page(c.text, 1), c.plus);
        EXPECT_EQ(step_page(c.text, -1), c.minus);
        EXPECT_EQ(read_page(c.text), c.page);
        EnvironmentForm form = fill_environment(Settings{});
        form.start_page = c.text;
        // The start page registered from the field is whatever read_page makes of the same text,
        // so the dialog and the stored settings agree on each row.
        EXPECT_EQ(register_environment(form, Settings{}).start_page, c.page);
    }
}

TEST(DialogText, FieldsAreCutByCharactersNotBytes) {
    // Each full-width letter takes three bytes in UTF-8, so a cut at six bytes would keep only ＣＯ.
    // Counting characters keeps ＣＯＭ123, and ＣＯＭ1 counts 4 although it is 10 bytes. read_field_int
    // reads only " 42" out of " 42x": the leading blank is skipped and the number stops at the
    // field's third character.
    EXPECT_EQ(first_chars("ＣＯＭ12345", 6), "ＣＯＭ123");
    EXPECT_EQ(first_chars("ab", 6), "ab");
    EXPECT_EQ(char_count("ＣＯＭ1"), 4u);
    EXPECT_EQ(read_field_int(" 42x", 3), 42);
}

TEST(HelpDocuments, EveryTopicHasItsOwnAnchorAndOthersGoToTheContents) {
    EXPECT_EQ(help_anchor(1), "topic1");
    EXPECT_EQ(help_anchor(8), "topic8");
    EXPECT_EQ(help_anchor(0), "contents");
    // Only topics 1 to 8 have anchors of their own; 0, 9 and -1 fall back to the contents.
    EXPECT_EQ(help_anchor(9), "contents");
    EXPECT_EQ(help_anchor(-1), "contents");
    EXPECT_NE(compiler_line().find("C++20"), std::string::npos) << compiler_line();
}

}  // namespace
}  // namespace kestrel
