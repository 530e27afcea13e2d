// Runs a check in a child process with a user and mount namespace of its own,
// where only the test's own user and group are mapped. There a check meets
// real refusals that a test cannot otherwise arrange: a small tmpfs mounted
// over a folder fills up as a full disk does, and without its capabilities
// even root is refused by a read-only folder.
#pragma once

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace kestrel {

// The exit status of a child that found no namespace or tmpfs.
constexpr int kNamespaceSkipped = 77;

// Takes every capability away: from then on the file permissions apply to root too.
inline bool drop_capabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Runs the check in the namespace, with a tmpfs of the given options mounted
// over `folder` first when options are given (the mount is gone with the
// child). Returns the check's complaint, "" when it has none, or nullopt when
// the system offers no such namespace or mount.
inline std::optional<std::string> run_in_own_namespace(const std::string& folder,
                                                       const char* tmpfs_options,
                                                       const std::function<std::string()>& check) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "no pipe";
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(kNamespaceSkipped);
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << uid << ' ' << uid << " 1";
        std::ofstream("/proc/self/gid_map") << gid << ' ' << gid << " 1";
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(kNamespaceSkipped);
        if (tmpfs_options != nullptr &&
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, tmpfs_options) != 0)
            ::_exit(kNamespaceSkipped);
        const std::string complaint = check();
        const bool sent = ::write(pipe_fds[1], complaint.data(), complaint.size()) ==
                          static_cast<ssize_t>(complaint.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string complaint;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        complaint.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return "no child process";
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNamespaceSkipped) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the check's process failed";
    return complaint;
}

}  // namespace kestrel
