#include "screen/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace kestrel {

namespace fs = std::filesystem;

// One block in one call; the loop only resumes after a signal or a partial transfer.
bool read_block(int fd, void* data, std::size_t size, bool& at_end) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            at_end = true;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_block(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool Fd::close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// A name beside the target that no other save uses at the same time.
fs::path temp_name_beside(const fs::path& target, int attempt) {
    static std::atomic<unsigned> counter{0};
    const std::string name = "." + target.filename().string() + ".tmp" +
                             std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                             std::to_string(attempt);
    return target.parent_path() / name;
}

// The file that a save replaces: a symbolic link is followed, so the link stays.
fs::path save_target(const fs::path& path) {
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec) target = resolved;
    }
    if (target.parent_path().empty()) target = fs::path(".") / target;
    return target;
}

}  // namespace

ReplaceResult replace_file(const fs::path& path, std::span<const WriteBlock> blocks) {
    const fs::path target = save_target(path);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // A target that could not be opened for writing is refused as before,
    // although the rename below would get past a read-only file.
    if (exists && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0))
        return ReplaceResult::kCannotOpen;

    fs::path temp;
    int raw = -1;
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temp = temp_name_beside(target, attempt);
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) return ReplaceResult::kCannotOpen;
    }
    if (raw < 0) return ReplaceResult::kCannotOpen;
    Fd fd(raw);
    if (exists) {
        // The replacement keeps the old file's owner (where allowed) and mode.
        [[maybe_unused]] const int owner_kept = ::fchown(fd.get(), old.st_uid, old.st_gid);
        ::fchmod(fd.get(), old.st_mode & 07777);
    }

    bool written = true;
    for (const WriteBlock& b : blocks)
        written = written && write_block(fd.get(), b.data, b.size);
    written = written && ::fsync(fd.get()) == 0;
    if (!fd.close() || !written || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return ReplaceResult::kWriteFailed;
    }
    // The rename itself reaches the disk with the folder's entry.
    Fd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return ReplaceResult::kOk;
}

}  // namespace kestrel
