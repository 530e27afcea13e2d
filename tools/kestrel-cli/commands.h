// Command groups of kestrel-cli. Each takes the arguments after its group name
// and returns the process exit code.
#pragma once

#include <string>
#include <vector>

namespace kestrel {
enum class FileStatus;
}

namespace kestrel::cli {

using Args = std::vector<std::string>;

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// screen dump / load / diff / render / import-old30 / import-old50 / insert
int run_screen(const Args& args);
// screen render: in a library of its own, the one part that needs Qt Gui.
int run_render(const Args& args);
// Says on stderr why a .dt3 file could not be read (a wrong size with both
// sizes) and returns kExitFailed.
int dt3_load_failure(const std::string& path, FileStatus status);
int run_screen_tags(const Args& args);  // screen tags
int run_screen_xref(const Args& args);  // screen xref
int run_plc(const Args& args);          // plc read / plc write / plc bench / plc watch
int run_ftp(const Args& args);          // ftp ls / get / put / rm

}  // namespace kestrel::cli
