// Runs a check as a user to whom a folder is read-only. Root may write into
// any folder, so as root the check runs in a child process that has given up
// root; otherwise the folder's write permission is simply taken away. The
// child of root serves other checks that need a user who is not the owner.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace kestrel {

// The user a root test falls back to.
constexpr uid_t kNobody = 65534;

// Runs a check in a child process that has given up root for the user nobody
// and returns the child's exit status; -1 when the test does not run as root.
inline int run_as_nobody(const std::function<int()>& check) {
    if (::geteuid() != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        ::_exit(dropped ? check() : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 1;
    return WEXITSTATUS(status);
}

// Makes `folder` read-only to the check, runs it and returns its result; the
// folder's mode is restored afterwards. Files the check is to write must be
// writable by everyone (mode 0666) beforehand.
inline bool run_with_read_only_folder(const std::filesystem::path& folder,
                                      const std::function<bool()>& check) {
    namespace fs = std::filesystem;
    const fs::perms before = fs::status(folder).permissions();
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    bool ok = false;
    if (::geteuid() != 0) {
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
        ok = check();
    } else {
        ok = run_as_nobody([&] { return check() ? 0 : 1; }) == 0;
    }
    fs::permissions(folder, before);
    return ok;
}

}  // namespace kestrel
