// kestrel-cli: Kestrel's screen files, PLC link and FTP transfer from the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "kestrel_version.h"

namespace {

constexpr const char* kUsage =
    "usage: kestrel-cli <group> <command> [options] [arguments]\n"
    "\n"
    "groups:\n"
    "  screen   read, convert and merge screen files (.dt3 and the old 30/50 layouts)\n"
    "  plc      read and write PLC devices over the MC protocol\n"
    "  ftp      list, fetch, store and delete files on the PLC's FTP server\n"
    "\n"
    "Run 'kestrel-cli <group> --help' for the commands of a group;\n"
    "'kestrel-cli --version' prints the version.\n";

// Output that did not all reach its file (a full disk, a reader gone from a
// pipe) is no success, whatever the command made of it: a dump redirected to
// a file must not leave a cut copy behind status 0.
int checked_output(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::ferror(stdout) == 0) return status;
    std::fprintf(stderr, "kestrel-cli: standard output could not be written%s%s\n",
                 errno != 0 ? ": " : "", errno != 0 ? std::strerror(errno) : "");
    return status == 0 ? 1 : status;
}

int run(kestrel::cli::Args args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        std::printf("kestrel-cli %s\n", kestrel::kVersion);
        return 0;
    }
    const std::string group = args[0];
    args.erase(args.begin());
    if (group == "screen") return kestrel::cli::run_screen(args);
    if (group == "plc") return kestrel::cli::run_plc(args);
    if (group == "ftp") return kestrel::cli::run_ftp(args);
    std::fprintf(stderr, "kestrel-cli: unknown group '%s'\n\n%s", group.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    return checked_output(run(kestrel::cli::Args(argv + 1, argv + argc)));
}
