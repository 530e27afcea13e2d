// The words and hexadecimal text that show an exchange record to the user: in
// the communication log window, a saved log and a trace. Pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "plc/exchange_log.h"

namespace kestrel {

// "一括読出 D000100 ×20", "ランダム読出 12点", "複数ブロック一括読出 3ブロック 40語",
// "一括書込 M000100 ビット 1", "内部書込 D000010 ワード 1234" (OFF-LINE),
// "読出計画 1要求/周期: ランダム読出 40点 (ランプ 4語, 数値 12点, 文字 3件 24語)".
std::string describe_request(const ExchangeRecord& rec);
// "正常 1.2 ms"; "06 読出しをPLCが拒否 終了コード C059 (コマンドの指定誤り) 3.1 ms";
// empty for a read plan, which is no exchange.
std::string describe_outcome(const ExchangeRecord& rec);
// The two joined by " → ".
std::string describe(const ExchangeRecord& rec);
// Why an exchange failed before any response, as the transport reported it:
// "接続できません: 接続が拒否されました (127.0.0.1:1050)"; empty when no
// step of the transport failed (an answer came, or none came in time).
std::string fault_text(const ExchangeRecord& rec);
// What the common end codes mean; empty for others.
std::string end_code_meaning(uint16_t end_code);
// "3E バイナリ", "3E ASCII", "形式5", "内部" (OFF-LINE).
std::string link_text(ExchangeLink link);
// The wall-clock time of the request, local: "14:03:27.125".
std::string time_text(int64_t time_us);
// Round trip in milliseconds with one decimal (below 10 ms two): "1.2 ms".
std::string round_trip_text(uint32_t round_trip_us);

// Bytes as hexadecimal pairs separated by spaces ("50 00 FF").
std::string hex_text(std::span<const uint8_t> bytes);
// The bytes of one direction as the user reads them: ASCII code as its
// characters, binary code as hexadecimal, format 5 as hexadecimal with the
// DLEs doubled as on the line; `undoubled` gives format 5 with each DLE once.
// A direction cut short ends with " …(N bytes)".
std::string bytes_text(const ExchangeRecord& rec, bool sent, bool undoubled = false);

// One record as a line of the saved log: tab-separated text, or CSV.
std::string log_header(bool csv);
std::string log_line(const ExchangeRecord& rec, bool csv);
// The lines a trace prints for one exchange: the description, why the
// transport failed it, then the bytes sent and received (format 5 also
// without the doubling).
std::string trace_text(const ExchangeRecord& rec);

}  // namespace kestrel
