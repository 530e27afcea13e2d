/*
 * Turns one ExchangeRecord into the text the user reads: what was asked, how it ended (result, end
 * code and round trip), why the transport failed, the link, the time and the frame bytes. describe
 * joins describe_request and describe_outcome. log_line lays the same pieces out, with the raw
 * numbers beside them, as one tab- or comma-separated row in the column order of log_header.
 * trace_text stacks them into indented lines. bytes_text picks the rendering from the record's
 * link, and nothing is kept between calls.
 */
#include "plc/exchange_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "plc/csv_text.h"
#include "plc/mc_request.h"
#include "plc/transport.h"

namespace kestrel {

namespace {

// Shows the device by its stored bytes, with each byte outside printable ASCII (a negative char
// included) shown as '?' so a log row stays printable text; a device whose letter() is 0 is shown
// as "-".
std::string device_text(const DeviceField& d) {
    if (d.letter() == 0) return "-";
    std::string s;
    for (char c : d.bytes)
        s += c >= 0x20 && c < 0x7F ? c : '?';
    return s;
}

// Builds the suffix that names the written value, chosen by write_value; each branch starts with a
// space so it follows the device text directly. A word keeps only the low 16 bits, so a value of
// 0x12345 shows as 9029, and a bit shows any nonzero value as 1.
std::string write_text(const ExchangeRecord& rec) {
    char buf[48];
    switch (rec.write_value) {
        case WriteValue::kBit:
            std::snprintf(buf, sizeof buf, " ビット %u", rec.value != 0 ? 1u : 0u);
            return buf;
        case WriteValue::kWord:
            std::snprintf(buf, sizeof buf, " ワード %u", rec.value & 0xFFFFu);
            return buf;
        case WriteValue::kDoubleWord:
            std::snprintf(buf, sizeof buf, " ダブルワード %u", rec.value);
            return buf;
        case WriteValue::kText: {
            // Text shown as is only when it is plain ASCII; the bytes show the rest.
            std::string t;
            // Reading stops at the first NUL, so the text may end before its array does; a single
            // byte outside 0x20..0x7E makes the whole text be shown by its word count instead.
            bool plain = true;
            for (char c : rec.text) {
                if (c == 0) break;
                if (c < 0x20 || c >= 0x7F) plain = false;
                t += c;
            }
            if (!plain) {
                std::snprintf(buf, sizeof buf, " 文字 %u語", rec.count);
                return buf;
            }
            return " 文字 \"" + t + "\"";
        }
        case WriteValue::kRun:
            // A run shows only its count, with the bit marker when it counts bit units.
            std::snprintf(buf, sizeof buf, "%s ×%u", rec.bit_units ? " ビット" : "", rec.count);
            return buf;
    }
    // Reached when write_value matches none of the cases, leaving just the device text.
    return {};
}

// "読出計画 1要求/周期: 複数ブロック一括読出 62ブロック 300語 (ランプ 0語, 数値 50点,
// 文字 50件 250語)"; entry by entry after a refusal, the end code that refused.
std::string plan_text(const ExchangeRecord& rec) {
    const ReadPlanCounts& p = rec.plan;
    char buf[160];
    std::string s = "読出計画 ";
    // In per-entry mode the end code is added only when the record holds one (nonzero).
    if (p.per_entry) {
        s += "1件ずつ";
        if (rec.end_code != 0) {
            std::snprintf(buf, sizeof buf, " (PLCが終了コード %04X で大きな要求を拒否)",
                          unsigned{rec.end_code});
            s += buf;
        }
        s += " ";
    }
    s += std::to_string(p.requests) + "要求/周期";
    std::string parts;
    // Joins the read kinds that are present: the first gets ": " after the request count and later
    // ones ", ", so a plan of only three batch reads gives "読出計画 3要求/周期: 一括読出 ×3" followed by the
    // totals.
    const auto part = [&](const char* text) {
        parts += parts.empty() ? ": " : ", ";
        parts += text;
    };
    if (p.random_points > 0) {
        std::snprintf(buf, sizeof buf, "ランダム読出 %u点", unsigned{p.random_points});
        part(buf);
    }
    // Several block reads are shown with their count and the totals across all of them; a single
    // one has no multiplier.
    if (p.block_reads > 1) {
        std::snprintf(buf, sizeof buf, "複数ブロック一括読出 ×%u 計%uブロック %u語",
                      unsigned{p.block_reads}, unsigned{p.blocks}, unsigned{p.block_words});
        part(buf);
    } else if (p.block_reads == 1) {
        std::snprintf(buf, sizeof buf, "複数ブロック一括読出 %uブロック %u語", unsigned{p.blocks},
                      unsigned{p.block_words});
        part(buf);
    }
    if (p.batch_reads > 0) {
        std::snprintf(buf, sizeof buf, "一括読出 ×%u", unsigned{p.batch_reads});
        part(buf);
    }
    // The totals by output kind are always appended, even when no read kind was listed and parts
    // is empty.
    std::snprintf(buf, sizeof buf, " (ランプ %u語, 数値 %u点, 文字 %u件 %u語)",
                  unsigned{p.lamp_words}, unsigned{p.numeric_points}, unsigned{p.char_outputs},
                  unsigned{p.char_words});
    return s + parts + buf;
}

}  // namespace

// Chooses the text by kind, and the three writes share write_text for the value. A random read
// sums its bit, word and double-word points, so 4, 6 and 2 give "12点"; a block read carries its
// block count in value and its word total in count.
std::string describe_request(const ExchangeRecord& rec) {
    char buf[64];
    switch (rec.kind) {
        case ExchangeKind::kBatchRead:
            std::snprintf(buf, sizeof buf, "%s ×%u", rec.bit_units ? " ビット" : "", rec.count);
            return "一括読出 " + device_text(rec.device) + buf;
        case ExchangeKind::kRandomRead:
            std::snprintf(buf, sizeof buf, "ランダム読出 %u点",
                          unsigned{rec.random_bits} + rec.random_words + rec.random_dwords);
            return buf;
        case ExchangeKind::kBatchWrite:
            return "一括書込 " + device_text(rec.device) + write_text(rec);
        case ExchangeKind::kLocalWrite:
            return "内部書込 " + device_text(rec.device) + write_text(rec);
        case ExchangeKind::kLockedWrite:
            return "書込禁止 " + device_text(rec.device) + write_text(rec) + " (送信せず)";
        case ExchangeKind::kBlockRead:
            std::snprintf(buf, sizeof buf, "複数ブロック一括読出 %uブロック %u語", rec.value,
                          rec.count);
            return buf;
        case ExchangeKind::kReadPlan:
            return plan_text(rec);
    }
    return "?";
}

// Gives a meaning only for the end codes listed, with C051 to C054 sharing one text; any other
// code, 0 included, gives an empty string so describe_outcome leaves out the parenthesis.
std::string end_code_meaning(uint16_t end_code) {
    switch (end_code) {
        case 0xC050:
            return "ASCIIコードをバイナリに変換できない";
        case 0xC051:
        case 0xC052:
        case 0xC053:
        case 0xC054:
            return "読出/書込点数が範囲外";
        case 0xC056:
            return "デバイス番号が範囲外";
        case 0xC058:
            return "要求データ長が合わない";
        case 0xC059:
            return "コマンド・サブコマンドの指定誤り";
        case 0xC05B:
            return "指定デバイスに読出/書込できない";
        case 0xC05C:
            return "要求内容の誤り (デバイス指定)";
        case 0xC05F:
            return "対象CPUで実行できない要求";
        case 0xC060:
            return "要求内容の誤り (ビットデバイスのデータ)";
        case 0xC061:
            return "要求データ長とデータ数が合わない";
        default:
            return {};
    }
}

// Switches to one decimal at 10 ms: 8500 µs gives "8.50 ms" and 12345 µs gives "12.3 ms".
std::string round_trip_text(uint32_t round_trip_us) {
    char buf[32];
    const double ms = round_trip_us / 1000.0;
    std::snprintf(buf, sizeof buf, ms < 10 ? "%.2f ms" : "%.1f ms", ms);
    return buf;
}

// A read plan has no outcome; local and locked writes are reported as normal with no round trip,
// and a record marked not sent gets only its result text.
std::string describe_outcome(const ExchangeRecord& rec) {
    if (rec.kind == ExchangeKind::kReadPlan) return {};
    if (rec.kind == ExchangeKind::kLocalWrite || rec.kind == ExchangeKind::kLockedWrite)
        return "正常";
    // Nothing went out, so there is no round trip either.
    if (rec.result == kResultNotSent) return result_text(rec.result);
    std::string s;
    if (rec.result == 0) {
        s = "正常";
    } else {
        // A failure shows the result as two digits, then its text, then the end code in hex with
        // its meaning when one is known, so result 6 with end code C059 reads "06 … 終了コード C059
        // (…)" before the round trip.
        char buf[24];
        std::snprintf(buf, sizeof buf, "%02d ", rec.result);
        s = buf;
        s += result_text(rec.result);
        if (rec.end_code != 0) {
            std::snprintf(buf, sizeof buf, " 終了コード %04X", unsigned{rec.end_code});
            s += buf;
            if (const std::string m = end_code_meaning(rec.end_code); !m.empty())
                s += " (" + m + ")";
        }
    }
    return s + " " + round_trip_text(rec.round_trip_us);
}

// A read plan has no outcome, so no arrow follows it.
std::string describe(const ExchangeRecord& rec) {
    if (rec.kind == ExchangeKind::kReadPlan) return describe_request(rec);
    return describe_request(rec) + " → " + describe_outcome(rec);
}

// Gives the text of the transport step that failed; kNone gives an empty string, which trace_text
// uses to skip the fault line.
std::string fault_text(const ExchangeRecord& rec) {
    const TransportFault& f = rec.fault;
    std::string s;
    switch (f.step) {
        case TransportStep::kNone:
            return {};
        case TransportStep::kConnect:
            s = "接続できません: " + error_code_meaning(f.error);
            break;
        case TransportStep::kSend:
            s = "送信できません: " + error_code_meaning(f.error);
            break;
        case TransportStep::kReceive:
            s = "受信できません: " + error_code_meaning(f.error);
            break;
        case TransportStep::kClosed:
            s = "受信できません: 応答の前にPLCが接続を閉じました";
            break;
    }
    // The peer address is appended only when the fault recorded a nonzero port.
    if (f.port != 0) s += " (" + peer_address_text({f.ip, f.port}) + ")";
    return s;
}

std::string link_text(ExchangeLink link) {
    switch (link) {
        case ExchangeLink::kNone:
            return "内部";
        case ExchangeLink::k3eAscii:
            return "3E ASCII";
        case ExchangeLink::k3eBinary:
            return "3E バイナリ";
        case ExchangeLink::k4eAscii:
            return "4E ASCII";
        case ExchangeLink::k4eBinary:
            return "4E バイナリ";
        case ExchangeLink::kFormat5:
            return "形式5";
    }
    return "?";
}

// Splits microseconds into whole seconds for localtime_r and the milliseconds of the current
// second, so 3027125999 µs ends in ".125".
std::string time_text(int64_t time_us) {
    const std::time_t seconds = static_cast<std::time_t>(time_us / 1000000);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(time_us % 1000000 / 1000));
    return buf;
}

// Writes two upper-case digits per byte with spaces only between bytes, so an empty span gives an
// empty string.
std::string hex_text(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 3);
    for (uint8_t b : bytes) {
        if (!s.empty()) s += ' ';
        s += kDigits[b >> 4];
        s += kDigits[b & 0x0F];
    }
    return s;
}

namespace {

constexpr uint8_t kDleByte = 0x10;

// A format 5 frame with each doubled DLE once: after the opening DLE (and up
// to the closing one), DLE DLE stands for one DLE.
std::vector<uint8_t> undoubled(std::span<const uint8_t> frame) {
    std::vector<uint8_t> out;
    out.reserve(frame.size());
    for (std::size_t i = 0; i < frame.size(); ++i) {
        out.push_back(frame[i]);
        // The i > 0 test leaves the opening DLE alone; for each later DLE pair, i is advanced past
        // the second byte, and a lone last DLE is kept. For example, 10 02 10 10 03 becomes 10 02
        // 10 03.
        if (i > 0 && frame[i] == kDleByte && i + 1 < frame.size() && frame[i + 1] == kDleByte) ++i;
    }
    return out;
}

bool is_ascii(ExchangeLink link) {
    return link == ExchangeLink::k3eAscii || link == ExchangeLink::k4eAscii;
}

}  // namespace

// Shows only the kept prefix of the chosen direction, while whole holds the full size, so a frame
// longer than what was kept gets the size suffix. ASCII links print printable bytes and '.' for
// the others; format 5 is undoubled only when asked, and every other link prints hex.
std::string bytes_text(const ExchangeRecord& rec, bool sent, bool undoubled_form) {
    const std::span<const uint8_t> bytes =
        sent ? std::span<const uint8_t>(rec.sent).first(rec.sent_kept())
             : std::span<const uint8_t>(rec.received).first(rec.received_kept());
    const uint32_t whole = sent ? rec.sent_size : rec.received_size;
    std::string s;
    if (is_ascii(rec.link)) {
        for (uint8_t b : bytes)
            s += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
    } else if (rec.link == ExchangeLink::kFormat5 && undoubled_form) {
        s = hex_text(undoubled(bytes));
    } else {
        s = hex_text(bytes);
    }
    if (whole > bytes.size()) s += " …(" + std::to_string(whole) + " bytes)";
    return s;
}

namespace {

// Turns tabs and newlines into spaces so a field cannot split a tab-separated row; CSV fields go
// through csv_field instead.
std::string tsv_field(std::string s) {
    std::replace(s.begin(), s.end(), '\t', ' ');
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

}  // namespace

// Lists the column names in the same order as the fields of log_line; a column added to one must
// be added to the other.
std::string log_header(bool csv) {
    const char* fields[] = {"番号",       "時刻",     "接続", "要求", "結果", "エラー番号",
                            "終了コード", "往復(ms)", "送信", "受信", "原因"};
    std::string s;
    for (const char* f : fields) {
        if (!s.empty()) s += csv ? ',' : '\t';
        s += f;
    }
    return s;
}

// Puts raw columns next to the described ones: the end code as four hex digits even when 0, the
// round trip in ms with three decimals, and the result in decimal. Bytes appear as on the line,
// with format 5 not undoubled.
std::string log_line(const ExchangeRecord& rec, bool csv) {
    char end_code[8];
    std::snprintf(end_code, sizeof end_code, "%04X", unsigned{rec.end_code});
    char rtt[16];
    std::snprintf(rtt, sizeof rtt, "%.3f", rec.round_trip_us / 1000.0);
    const std::string fields[] = {std::to_string(rec.number),
                                  time_text(rec.time_us),
                                  link_text(rec.link),
                                  describe_request(rec),
                                  describe_outcome(rec),
                                  std::to_string(rec.result),
                                  end_code,
                                  rtt,
                                  bytes_text(rec, true),
                                  bytes_text(rec, false),
                                  fault_text(rec)};
    std::string s;
    for (const std::string& f : fields) {
        if (!s.empty()) s += csv ? ',' : '\t';
        s += csv ? csv_field(f) : tsv_field(f);
    }
    return s;
}

// The first line carries the number, time, link and description; the fault and byte lines follow
// only when present, indented by two spaces, and format 5 adds the undoubled form after each
// direction.
std::string trace_text(const ExchangeRecord& rec) {
    std::string s = "#" + std::to_string(rec.number) + " " + time_text(rec.time_us) + " " +
                    link_text(rec.link) + " " + describe(rec) + "\n";
    if (const std::string fault = fault_text(rec); !fault.empty()) s += "  " + fault + "\n";
    if (rec.sent_size > 0) s += "  送信 " + bytes_text(rec, true) + "\n";
    if (rec.link == ExchangeLink::kFormat5 && rec.sent_size > 0)
        s += "  送信(DLE 1個) " + bytes_text(rec, true, true) + "\n";
    if (rec.received_size > 0) s += "  受信 " + bytes_text(rec, false) + "\n";
    if (rec.link == ExchangeLink::kFormat5 && rec.received_size > 0)
        s += "  受信(DLE 1個) " + bytes_text(rec, false, true) + "\n";
    return s;
}

}  // namespace kestrel
