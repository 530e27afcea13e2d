/*
 * Checks the device monitor model against a shared PLC block: the row layout from
 * format_monitor_row, what Go and the step buttons accept, and the forcing commands that queue
 * writes. Each fixture test opens a MonitorModel on a MonitorState and a fresh PlcShared in
 * offline mode. The model reads time from a clock the test sets through now, so waits end without
 * sleeping. The model watches twenty words through plc->monitor_entry and reads them from
 * plc->images. Forcing puts WriteRequests on plc->queue, which a Worker drains in one test and
 * take_write drains in the others. The state outlives the model, and a reopened monitor finds its
 * device and format there.
 */
#include "runtime/monitor_model.h"

#include <gtest/gtest.h>

#include "plc/worker.h"
#include "tests_common/device_fields.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

// Columns of a row as a fixed-pitch font shows them: a mark takes two.
int columns(const std::string& row) {
    // Counts one character per step, so continuation bytes are never taken for lead bytes; e.g.
    // "D000100" and its six spaces give 13 columns, and each group of four marks gives 8.
    int n = 0;
    for (std::size_t i = 0; i < row.size();) {
        const auto c = static_cast<unsigned char>(row[i]);
        // A lead byte below 0x80 starts a one-byte character, below 0xE0 two, below 0xF0 three,
        // and anything higher four.
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::string_view ch(row.data() + i, len);
        // Full-width marks and kanji take two columns, half-width katakana one.
        n += ch == "●" || ch == "○" || (len == 3 && !(c == 0xEF && ch[1] >= '\xBD')) ? 2 : 1;
        i += len;
    }
    return n;
}

TEST(MonitorRow, LayoutOfDeviceBitsAndValue) {
    const struct {
        char letter;
        uint32_t word_index;
        uint16_t word;
        int32_t format;
        const char* row;  // trailing spaces up to 70 columns left off
    } cases[] = {
        {'D', 100, 0x0000, kFormatBin, "D000100      ○○○○  ○○○○  ○○○○  ○○○○    +00000"},
        {'D', 100, 0xFFFF, kFormatBin, "D000100      ●●●●  ●●●●  ●●●●  ●●●●    -00001"},
        {'D', 100, 0xFFFF, kFormatHex, "D000100      ●●●●  ●●●●  ●●●●  ●●●●    FFFF"},
        {'D', 1, 0x7FFF, kFormatBin, "D000001      ○●●●  ●●●●  ●●●●  ●●●●    +32767"},
        {'R', 2, 0x8000, kFormatBin, "R000002      ●○○○  ○○○○  ○○○○  ○○○○    -32768"},
        // Bit letters show the first device of the word in their numbering.
        {'M', 6, 0x0010, kFormatHex, "M000096      ○○○○  ○○○○  ○○○●  ○○○○    0010"},
        {'X', 0x1FF, 0x8001, kFormatHex, "X001FF0      ●○○○  ○○○○  ○○○○  ○○○●    8001"},
        {'W', 0x100, 0x1234, kFormatHex, "W000100      ○○○●  ○○●○  ○○●●  ○●○○    1234"},
        // ASC: low byte first; a zero low byte ends the row at the value.
        {'D', 0, 0x4241, kFormatAsc, "D000000      ○●○○  ○○●○  ○●○○  ○○○●    AB"},
        {'D', 0, 0x0041, kFormatAsc, "D000000      ○○○○  ○○○○  ○●○○  ○○○●    A"},
        {'D', 0, 0x4100, kFormatAsc, "D000000      ○●○○  ○○○●  ○○○○  ○○○○    "},
        // Control bytes show as spaces; a double-byte character as itself.
        {'D', 0, 0x410A, kFormatAsc, "D000000      ○●○○  ○○○●  ○○○○  ●○●○     A"},
        {'D', 0, 0xA082, kFormatAsc, "D000000      ●○●○  ○○○○  ●○○○  ○○●○    あ"},
        {'D', 0, 0xB1B1, kFormatAsc, "D000000      ●○●●  ○○○●  ●○●●  ○○○●    ｱｱ"},
    };
    // Rows are compared with trailing spaces trimmed, and the width is checked separately on the
    // untrimmed row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        std::string row = format_monitor_row(c.letter, c.word_index, c.word, c.format);
        // An ASC row whose low byte is zero stops where the value would start: 13 columns of
        // device and gap, four groups of 8 with 2 between (38), then 4 spaces, 55 in all.
        const bool ended = c.format == kFormatAsc && (c.word & 0xFF) == 0;
        EXPECT_EQ(columns(row), ended ? 55 : kMonitorRowColumns);
        // On an all-space row find_last_not_of gives npos, and npos + 1 wraps to 0, so such a row
        // trims to empty.
        row.erase(row.find_last_not_of(' ') + 1);
        std::string expected = c.row;
        expected.erase(expected.find_last_not_of(' ') + 1);
        EXPECT_EQ(row, expected);
    }
}

// Members initialise in declaration order, so plc and state both exist before model binds to them.
class MonitorModelTest : public ::testing::Test {
  protected:
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    MonitorState state;
    MonitorModel model{state, *plc};
    int64_t now = 0;

    // Offline mode lets every forcing command queue its write whatever write_mode holds, as the
    // forcing test shows.
    void SetUp() override {
        plc->set_mode(Mode::kOffline);
        model.set_clock([this] { return now; });
        model.open();
    }
    // Returns nullopt when Go is accepted, or else the refusal message.
    std::optional<MonitorMessage> go(const std::string& typed) {
        model.set_text(kIdWatchDevice, typed);
        return model.command(kIdGo);
    }
    // The first seven characters of a row are its device, e.g. "D000100".
    std::string first_device(int row) const { return model.rows()[row].substr(0, 7); }
    // The write the model queued last, taken from the queue.
    std::optional<WriteRequest> take_write() {
        std::optional<WriteRequest> last;
        // Draining the whole queue also leaves it empty, so the next case's checks on plc->queue
        // start from nothing.
        for (; plc->queue.front() != nullptr; plc->queue.pop())
            last = *plc->queue.front();
        return last;
    }
};

TEST_F(MonitorModelTest, OpensOnTheStateAndReadsItsRangeApartFromThePage) {
    EXPECT_EQ(model.text(kIdWatchDevice), "M000000");
    EXPECT_EQ(model.text(kIdForceDevice), "M000000");
    EXPECT_EQ(model.text(kIdValue), "+00000");
    // The monitor's own read is a single entry of 20 words from the device in the field.
    EXPECT_EQ(plc->monitor_entry.get(), (CharReadEntry{field("M000000"), 20}));
    EXPECT_EQ(plc->char_list.count(), 0);  // the page's list is left alone
    ASSERT_FALSE(go("D100"));
    model.command(kIdFormatHex);
    // Closing withdraws the monitor's read entry.
    model.close();
    EXPECT_FALSE(plc->monitor_entry.get());

    // A reopened monitor shows the device and the format watched last.
    MonitorModel again{state, *plc};
    again.open();
    EXPECT_EQ(again.text(kIdWatchDevice), "D000100");
    EXPECT_EQ(again.display_format(), kFormatHex);
    EXPECT_EQ(plc->monitor_entry.get(), (CharReadEntry{field("D000100"), 20}));
}

TEST_F(MonitorModelTest, GoWatchesTwentyWordsInsideTheImageOrRefuses) {
    const MonitorMessage refused{"デバイスが違います", "デバイスモニター"};
    const struct {
        const char* typed;
        const char* first;  // the first row's device; nullptr: refused
        const char* last;
    } cases[] = {
        {"M100", "M000096", "M000400"},  // from the word that holds M100, 16 devices a row
        {"D000100", "D000100", "D000119"},
        {"w1f", "W00001F", "W000032"},   // upper case; W counts in hexadecimal
        {"D12A", "D000012", "D000031"},  // digits read as far as they go
        {"M", "M000000", "M000304"},
        {"D016364", "D016364", "D016383"},  // the last twenty words of D
        {"X1FEC0", "X01FEC0", "X01FFF0"},
        {"Q000010", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"D016383", nullptr, nullptr},  // would read past the end of D
        {"D016365", nullptr, nullptr},
        {"X1FED0", nullptr, nullptr},
        {"D-5", nullptr, nullptr},
    };
    // Watching R7 first gives monitor_entry a value, because a refused case dereferences the entry
    // it took before Go.
    ASSERT_FALSE(go("R7"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto before = plc->monitor_entry.get();
        const auto message = go(c.typed);
        if (c.first == nullptr) {
            EXPECT_EQ(message, refused);
            // A refusal leaves both the state's device and the read entry as they were.
            EXPECT_EQ(state.monitored.text(), before->device.text());
            EXPECT_EQ(plc->monitor_entry.get(), before);
            continue;
        }
        EXPECT_FALSE(message);
        EXPECT_EQ(first_device(0), c.first);
        // The last row is 19 words on: for M100, 96 + 19 × 16 = 400; for w1f, 0x1F + 19 = 0x32;
        // for X1FEC0, word 0x1FEC + 19 = 0x1FFF, while X1FED0 would need word 0x2000.
        EXPECT_EQ(first_device(kMonitorRows - 1), c.last);
        EXPECT_EQ(plc->monitor_entry.get()->device, state.monitored);
        // Going back to R7 after each accepted case means the next refusal compares against a
        // known entry.
        ASSERT_FALSE(go("R7"));
    }
}

TEST_F(MonitorModelTest, StepsClampAndTouchOnlyTheField) {
    const struct {
        int field_id, button;
        const char* before;
        const char* after;
    } cases[] = {
        {kIdWatchDevice, kIdWatchUp, "X001F9B", "X001F9B"},
        {kIdWatchDevice, kIdWatchUp, "X00001F", "X000020"},
        {kIdWatchDevice, kIdWatchDown, "M000000", "M000000"},
        {kIdWatchDevice, kIdWatchDown, "X002000", "X001F9B"},
        {kIdForceDevice, kIdForceUp, "M5", "M000006"},
        {kIdForceDevice, kIdForceUp, "R016383", "R016383"},
        {kIdForceDevice, kIdForceDown, "D000100", "D000099"},
        {kIdForceDevice, kIdForceUp, "Q000001", "Q000001"},
    };
    // The watch field stops at X001F9B, both when stepping up from it and when stepping down from
    // X002000. M000000 and R016383 are the floor and the ceiling, and an unknown letter is left as
    // typed. M5 steps in decimal to M000006, and X00001F steps in hexadecimal to X000020.
    for (const auto& c : cases) {
        model.set_text(c.field_id, c.before);
        EXPECT_FALSE(model.command(c.button));
        EXPECT_EQ(model.text(c.field_id), c.after) << c.before;
        // Steps change only the field text: the watched device stays at the M000000 the model
        // opened on.
        EXPECT_EQ(state.monitored.text(), "M000000");
    }
}

TEST_F(MonitorModelTest, WordOperationsCombineWithTheImageAndReadTheValueByFormat) {
    // These are the image words the operations combine with: 0x1234 AND 0x00FF = 0x0034, OR 0x0F00
    // = 0x1F34, XOR 0xFFFF = 0xEDCB.
    plc->images.store('D', 100, 0x1234);
    plc->images.store('W', 0x10, 0x00F0);
    // In HEX and ASC the value field is read as hexadecimal, and in BIN as a decimal number; e.g.
    // W10 holds 0x00F0, and OR 000F writes 0x00FF.
    const struct {
        int32_t format;
        int op;
        const char* device;
        const char* value;
        const char* target;  // the normalised device of the write
        uint16_t written;
    } cases[] = {
        {kFormatHex, kIdWordAnd, "D100", "00FF", "D000100", 0x0034},
        {kFormatHex, kIdWordOr, "D000100", "0F00", "D000100", 0x1F34},
        {kFormatHex, kIdWordXor, "D000100", "FFFF", "D000100", 0xEDCB},
        {kFormatHex, kIdWordSet, "D000100", "ffff", "D000100", 0xFFFF},
        {kFormatHex, kIdWordSet, "D000100", " 7 ", "D000100", 7},     // blanks around the value
        {kFormatHex, kIdWordSet, "D000100", "+00000", "D000100", 0},  // as the field starts
        {kFormatHex, kIdWordSet, "D000100", "000012", "D000100", 0x12},
        {kFormatAsc, kIdWordSet, "W10", "4142", "W000010", 0x4142},
        {kFormatAsc, kIdWordOr, "W10", "000F", "W000010", 0x00FF},
        {kFormatBin, kIdWordSet, "R5", "-1", "R000005", 0xFFFF},
        {kFormatBin, kIdWordSet, "R5", "+00000", "R000005", 0},
        {kFormatBin, kIdWordSet, "R5", "-32768", "R000005", 0x8000},
        {kFormatBin, kIdWordSet, "R5", "65535", "R000005", 0xFFFF},  // unsigned as typed
        {kFormatBin, kIdWordSet, "R5", "-0000001", "R000005", 0xFFFF},
        {kFormatBin, kIdWordSet, "D016383", "7", "D016383", 7},  // the image's last word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.value);
        // Selects the format by adding it to kIdFormatBin, taking the format ids as consecutive in
        // format order.
        model.command(kIdFormatBin + c.format);
        model.set_text(kIdForceDevice, c.device);
        model.set_text(kIdValue, c.value);
        EXPECT_FALSE(model.command(c.op));
        // The queued write carries the combined word, not the operation, so the PLC side needs no
        // image of its own.
        const auto w = take_write();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->req_kind, kReqWord);
        EXPECT_EQ(w->device.text(), c.target);
        EXPECT_EQ(w->word_value, c.written);
    }
}

// A value that is not wholly one number of a word writes nothing: cutting it
// to its digits or to 16 bits would send the PLC a value nobody typed.
TEST_F(MonitorModelTest, WordOperationsRefuseAValueThatIsNoWord) {
    plc->images.store('D', 100, 0x1234);
    const MonitorMessage bin_refused{"値が違います（-32768～65535 の10進数）", "強制操作"};
    const MonitorMessage hex_refused{"値が違います（0000～FFFF の16進数）", "強制操作"};
    const struct {
        int32_t format;
        int op;
        const char* value;
    } cases[] = {
        {kFormatBin, kIdWordSet, "70000"},  {kFormatBin, kIdWordSet, "99999"},
        {kFormatBin, kIdWordSet, "-32769"}, {kFormatBin, kIdWordSet, "1234567"},
        {kFormatBin, kIdWordSet, "ABC"},    {kFormatBin, kIdWordSet, "1E3"},
        {kFormatBin, kIdWordOr, "12 3"},    {kFormatBin, kIdWordAnd, ""},
        {kFormatBin, kIdWordXor, "-"},      {kFormatHex, kIdWordSet, "12345"},
        {kFormatHex, kIdWordSet, "G1"},     {kFormatHex, kIdWordAnd, "-1"},
        {kFormatAsc, kIdWordSet, "0x12"},   {kFormatAsc, kIdWordOr, "  "},
    };
    // The device stays D100 for every case, so each refusal comes from the value alone.
    model.set_text(kIdForceDevice, "D100");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        model.command(kIdFormatBin + c.format);
        model.set_text(kIdValue, c.value);
        // ASC refuses with the hexadecimal message because it reads values the same way HEX does.
        EXPECT_EQ(model.command(c.op), c.format == kFormatBin ? bin_refused : hex_refused);
        EXPECT_TRUE(plc->queue.empty());
        // A refused value also starts no wait for a write.
        EXPECT_FALSE(model.write_pending());
    }
}

TEST_F(MonitorModelTest, ForcingRefusesWrongLettersAndDevicesOutsideTheImage) {
    const MonitorMessage refused{"デバイスが違います", "強制操作"};
    const struct {
        int op;
        const char* device;
    } cases[] = {
        {kIdForceOn, "D000100"}, {kIdForceBitXor, "W000000"}, {kIdForceOff, "Q000001"},
        {kIdWordSet, "M000100"}, {kIdWordAnd, "X000000"},     {kIdWordOr, "D016384"},
        {kIdWordXor, "R999999"}, {kIdForceOn, "X020000"},     {kIdForceOff, "M999999"},
        {kIdWordSet, ""},
    };
    // Bit operations are refused on the word letters D and W, and word operations on the bit
    // letters M and X. Devices past their image, such as D016384, X020000 or R999999, and an empty
    // field are refused as well.
    for (const auto& c : cases) {
        model.set_text(kIdForceDevice, c.device);
        EXPECT_EQ(model.command(c.op), refused) << c.device;
        EXPECT_TRUE(plc->queue.empty()) << c.device;
    }
}

TEST_F(MonitorModelTest, BitOperationsGoThroughTheRealWorkerAndTheNextRebuildShowsThem) {
    // The real worker drains plc->queue into the images, so write_pending clears when the write
    // lands rather than when the clock runs out.
    Worker worker{*plc};
    ASSERT_TRUE(worker.start_worker().started);
    ASSERT_FALSE(go("M100"));
    plc->images.store('M', 6, 0x0010);  // M100 set
    ASSERT_TRUE(model.tick());
    // Builds the row the model should show for word 6 of M, which holds M096 to M111.
    const auto row_of = [&](uint16_t w) { return format_monitor_row('M', 6, w, kFormatBin); };
    EXPECT_EQ(model.rows()[0], row_of(0x0010));

    const struct {
        int op;
        const char* device;
        uint16_t word6;
    } steps[] = {
        {kIdForceBitXor, "M000100", 0x0000},  // XOR on a set bit clears it
        {kIdForceBitXor, "M100", 0x0010},    {kIdForceOn, "M000096", 0x0011},
        {kIdForceOff, "M000100", 0x0001},    {kIdForceOff, "M000100", 0x0001},
        {kIdForceOn, "M000111", 0x8001},
    };
    // The steps build on each other in word 6. M100 is bit 4 (0x0010), M096 is bit 0 and M111 is
    // bit 15, so turning M111 on over 0x0001 gives 0x8001. Forcing a bit that is already off
    // changes nothing.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.device);
        model.set_text(kIdForceDevice, s.device);
        ASSERT_FALSE(model.command(s.op));
        // The worker takes the write long before the wait would give up.
        ASSERT_TRUE(wait_until([&] { return !model.write_pending(); }));
        EXPECT_EQ(plc->images.load('M', 6), s.word6);
        // Once write_pending turns false the row has already been rebuilt from the written image.
        EXPECT_EQ(model.rows()[0], row_of(s.word6));
    }
    worker.stop_worker();
}

TEST_F(MonitorModelTest, WaitForTheWriteEndsAfterHalfASecondWithoutAWorker) {
    model.set_text(kIdForceDevice, "D000000");
    model.set_text(kIdValue, "+00001");
    const uint64_t before = model.rebuilds();
    // No worker runs, so the queued write is never taken and only the clock can end the wait.
    ASSERT_FALSE(model.command(kIdWordSet));
    EXPECT_TRUE(model.write_pending());
    // One millisecond short of kMonitorWriteWaitMs the wait still holds and nothing is rebuilt.
    now = kMonitorWriteWaitMs - 1;
    EXPECT_TRUE(model.write_pending());
    EXPECT_EQ(model.rebuilds(), before);
    now = kMonitorWriteWaitMs;
    // The query that finds the limit reached ends the wait and rebuilds once; a second query does
    // not rebuild again.
    EXPECT_FALSE(model.write_pending());
    EXPECT_EQ(model.rebuilds(), before + 1);  // rebuilt once the wait is over
    EXPECT_FALSE(model.write_pending());
    EXPECT_EQ(model.rebuilds(), before + 1);
}

TEST_F(MonitorModelTest, TickRebuildsOnlyWhenAWatchedWordChangedOutsideDrawingMode) {
    ASSERT_FALSE(go("D000100"));
    const uint64_t shown = model.rebuilds();
    EXPECT_FALSE(model.tick());
    plc->images.store('D', 99, 5);   // just before the range
    plc->images.store('D', 120, 5);  // just after it
    // The watched range is D100 to D119, so changes to D99 and D120 leave the rows as they are.
    EXPECT_FALSE(model.tick());
    EXPECT_EQ(model.rebuilds(), shown);
    plc->images.store('D', 119, 0xFFFF);
    EXPECT_TRUE(model.tick());
    EXPECT_EQ(model.rows()[19], format_monitor_row('D', 119, 0xFFFF, kFormatBin));
    // In drawing mode a change inside the range is not shown. Back online, the next tick still
    // finds the word different from the one last shown, and it rebuilds.
    plc->set_mode(Mode::kDrawing);
    plc->images.store('D', 100, 1);
    EXPECT_FALSE(model.tick());
    plc->set_mode(Mode::kOnline);
    EXPECT_TRUE(model.tick());
    // A format change rebuilds though nothing changed.
    EXPECT_FALSE(model.command(kIdFormatHex));
    EXPECT_EQ(model.rows()[19], format_monitor_row('D', 119, 0xFFFF, kFormatHex));
}

TEST_F(MonitorModelTest, ForcingIsOffWhereNoWriteCouldLand) {
    const struct {
        Mode mode;
        int32_t write_mode;
        bool enabled;
        const char* group;
    } cases[] = {
        {Mode::kOffline, 0, true, "強制操作"},
        {Mode::kOnline, 1, true, "強制操作"},
        {Mode::kOnline, 0, false, "強制操作（Monitorモード：書込み禁止）"},
        {Mode::kDrawing, 1, false, "強制操作（作画モード中は使用出来ません）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        plc->set_mode(c.mode);
        // write_mode decides only when online: offline forcing works with 0, and drawing mode
        // refuses even with 1.
        plc->settings.write_mode = c.write_mode;
        EXPECT_EQ(model.forcing_enabled(), c.enabled);
        EXPECT_EQ(model.force_group_text(), c.group);
        // Each operation queues its write, or none where forcing is off.
        for (int op : {kIdForceOn, kIdForceOff, kIdForceBitXor, kIdWordSet, kIdWordAnd, kIdWordOr,
                       kIdWordXor}) {
            SCOPED_TRACE(op);
            // Takes the bit-operation ids to sort below kIdWordSet, so bit operations get a bit
            // device and word operations a word device.
            model.set_text(kIdForceDevice, op < kIdWordSet ? "M000001" : "D000001");
            model.command(op);
            EXPECT_EQ(plc->queue.empty(), !c.enabled);
            // Empties the queue so that the next operation's check starts from empty.
            take_write();
        }
    }
}

}  // namespace
}  // namespace kestrel
