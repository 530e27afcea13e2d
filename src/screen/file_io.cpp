#include "screen/file_io.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace kestrel {

namespace fs = std::filesystem;

namespace {

// Moves the iovecs past n transferred bytes; false when nothing is left.
bool advance(std::vector<iovec>& iov, std::size_t& first, std::size_t n) {
    while (first < iov.size() && n >= iov[first].iov_len) {
        n -= iov[first].iov_len;
        ++first;
    }
    if (first == iov.size()) return false;
    iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + n;
    iov[first].iov_len -= n;
    return true;
}

// The blocks as iovecs; a block of several gigabytes does not occur in our files.
template <typename Block>
std::vector<iovec> iovecs_of(std::span<const Block> blocks) {
    std::vector<iovec> iov;
    iov.reserve(blocks.size());
    for (const Block& b : blocks) {
        if (b.size > 0)
            iov.push_back(iovec{const_cast<void*>(static_cast<const void*>(b.data)), b.size});
    }
    return iov;
}

int iov_count(const std::vector<iovec>& iov, std::size_t first) {
    return static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
}

}  // namespace

bool read_blocks(int fd, std::span<const ReadBlock> blocks, bool& at_end) {
    std::vector<iovec> iov = iovecs_of(blocks);
    std::size_t first = 0;
    while (first < iov.size()) {
        const ssize_t n = ::readv(fd, iov.data() + first, iov_count(iov, first));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            at_end = true;
            return false;
        }
        if (!advance(iov, first, static_cast<std::size_t>(n))) break;
    }
    return true;
}

std::optional<std::string> read_at_most(int fd, std::size_t most) {
    std::string bytes;
    char chunk[1 << 16];
    while (bytes.size() <= most) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

bool write_blocks(int fd, std::span<const WriteBlock> blocks) {
    std::vector<iovec> iov = iovecs_of(blocks);
    std::size_t first = 0;
    while (first < iov.size()) {
        const ssize_t n = ::writev(fd, iov.data() + first, iov_count(iov, first));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (!advance(iov, first, static_cast<std::size_t>(n))) break;
    }
    return true;
}

bool Fd::close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

fs::path backup_path(const fs::path& path) {
    fs::path bak = path;
    bak += ".bak";
    return bak;
}

namespace {

// A name beside the target that no other save uses at the same time. The
// target's own name is cut short, so that a long name still leaves room.
fs::path temp_name_beside(const fs::path& target, const char* kind, int attempt) {
    static std::atomic<unsigned> counter{0};
    std::string base = target.filename().string();
    constexpr std::size_t kKeptChars = 64;
    if (base.size() > kKeptChars) {
        std::size_t cut = kKeptChars;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a UTF-8 character
        base.resize(cut);
    }
    const std::string name = "." + base + kind + std::to_string(::getpid()) + "-" +
                             std::to_string(counter++) + "-" + std::to_string(attempt);
    return target.parent_path() / name;
}

// A new file beside the target under a fresh name; -1 with errno set when the
// folder takes none.
int create_beside(const fs::path& target, const char* kind, fs::path& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temp_name_beside(target, kind, attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The folder refuses a new file by its permissions (and not for want of
// space, quota, descriptors or a sound disk): the only refusal after which
// the target itself may still be written.
bool refused_by_permission(int error) {
    return error == EACCES || error == EPERM;
}

// The file that a save replaces: a symbolic link is followed, so the link
// stays; a link whose target does not exist yet gets it made, as the same save
// would where it does.
fs::path save_target(const fs::path& path) {
    // As many links as the system follows in one path.
    constexpr int kMaxLinks = 40;
    std::error_code ec;
    fs::path target = path;
    for (int i = 0; i < kMaxLinks && fs::is_symlink(target, ec); ++i) {
        const fs::path link = fs::read_symlink(target, ec);
        if (ec) break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    if (target.parent_path().empty()) target = fs::path(".") / target;
    return target;
}

std::size_t total_size(std::span<const WriteBlock> blocks) {
    std::size_t total = 0;
    for (const WriteBlock& b : blocks)
        total += b.size;
    return total;
}

// The whole content of an open file, read from its start.
bool read_whole(int fd, std::vector<char>& out) {
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(out.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.insert(out.end(), buffer, buffer + n);
    }
}

// The content from the start of fd, cut to its size and flushed to the disk.
bool overwrite(int fd, std::span<const WriteBlock> blocks) {
    return ::lseek(fd, 0, SEEK_SET) == 0 && write_blocks(fd, blocks) &&
           ::ftruncate(fd, static_cast<off_t>(total_size(blocks))) == 0 && ::fsync(fd) == 0;
}

// The last resort of a folder that takes no new file: the content, ready in
// memory, overwrites the target from its start and the rest is cut off. The
// old content is read first; room for a longer file is taken before any byte
// changes, where the file system can, and a write that fails all the same
// puts the old content back before the failure is reported.
ReplaceResult write_in_place(const fs::path& target, std::span<const WriteBlock> blocks) {
    Fd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return ReplaceResult::kCannotOpen;
    std::vector<char> old;
    if (!read_whole(fd.get(), old)) return ReplaceResult::kWriteFailed;
    const std::size_t size = total_size(blocks);
    if (size > old.size() &&
        ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT))
        return ReplaceResult::kWriteFailed;
    if (!overwrite(fd.get(), blocks)) {
        const WriteBlock before{old.data(), old.size()};
        overwrite(fd.get(), std::span(&before, 1));
        return ReplaceResult::kWriteFailed;
    }
    return fd.close() ? ReplaceResult::kOk : ReplaceResult::kWriteFailed;
}

// The content of one open file into another.
bool copy_content(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        const WriteBlock block{buffer, static_cast<std::size_t>(n)};
        if (!write_blocks(to, std::span(&block, 1))) return false;
    }
}

// A copy of the target under PATH.bak, for a file system without hard links:
// written beside it and renamed, so an older .bak goes only when the copy is whole.
void copy_as_backup(const fs::path& target) {
    Fd from(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (from.get() < 0 || ::fstat(from.get(), &st) != 0) return;
    fs::path temp;
    Fd to(create_beside(target, ".bak", temp));
    if (to.get() < 0) return;
    [[maybe_unused]] const int owner_kept = ::fchown(to.get(), st.st_uid, st.st_gid);
    ::fchmod(to.get(), st.st_mode & 07777);
    const bool copied = copy_content(from.get(), to.get()) && ::fsync(to.get()) == 0;
    if (!to.close() || !copied || ::rename(temp.c_str(), backup_path(target).c_str()) != 0)
        ::unlink(temp.c_str());
}

// The file about to be replaced stays under PATH.bak: a second name for the
// same file, put in place by a rename, so an older .bak goes only when the new
// one is there. Where the file system has no hard links (FAT, many network
// shares), a copy is made instead; a folder that takes neither gets no .bak.
void keep_as_backup(const fs::path& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path link = temp_name_beside(target, ".bak", attempt);
        if (::link(target.c_str(), link.c_str()) == 0) {
            if (::rename(link.c_str(), backup_path(target).c_str()) != 0) ::unlink(link.c_str());
            return;
        }
        if (errno == EEXIST) continue;
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK ||
            errno == ENOSYS)
            copy_as_backup(target);
        return;
    }
}

}  // namespace

ReplaceResult replace_file(const fs::path& path, std::span<const WriteBlock> blocks,
                           ReplaceOptions options) {
    const fs::path target = save_target(path);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // A link left at the end of the walk leads round in a circle (or too deep):
    // it names no file, and the rename would replace the link itself.
    std::error_code ec;
    if (!exists && fs::is_symlink(target, ec)) return ReplaceResult::kCannotOpen;
    // A target that cannot be opened for writing is refused, although the
    // rename below would get past a read-only file.
    if (exists && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0))
        return ReplaceResult::kCannotOpen;

    fs::path temp;
    const int raw = create_beside(target, ".tmp", temp);
    if (raw < 0) {
        // Only a folder that refuses new files by its permissions gets its
        // file written in place; a full disk, a quota, a lack of descriptors
        // or a failing disk leave the old file as it is.
        const int error = errno;
        if (refused_by_permission(error))
            return exists ? write_in_place(target, blocks) : ReplaceResult::kCannotOpen;
        return exists ? ReplaceResult::kWriteFailed : ReplaceResult::kCannotOpen;
    }
    Fd fd(raw);
    if (exists) {
        // The replacement keeps the old file's owner (where allowed) and mode.
        [[maybe_unused]] const int owner_kept = ::fchown(fd.get(), old.st_uid, old.st_gid);
        ::fchmod(fd.get(), old.st_mode & 07777);
    }

    const bool written =
        write_blocks(fd.get(), blocks) && (!options.flush_to_disk || ::fsync(fd.get()) == 0);
    if (!fd.close() || !written) {
        ::unlink(temp.c_str());
        return ReplaceResult::kWriteFailed;
    }
    if (exists && options.keep_backup) keep_as_backup(target);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return ReplaceResult::kWriteFailed;
    }
    if (!options.flush_to_disk) return ReplaceResult::kOk;
    // The renames themselves reach the disk with the folder's entries.
    Fd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return ReplaceResult::kOk;
}

WriteObstacle why_not_written(const fs::path& path, int error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {WriteObstacle::kFolder};
        if (!S_ISREG(st.st_mode)) return {WriteObstacle::kNotAFile};
        if (::access(path.c_str(), W_OK) != 0) return {WriteObstacle::kError, errno};
    } else if (errno != ENOENT) {
        return {WriteObstacle::kError, errno};
    } else {
        const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
        if (::stat(folder.c_str(), &st) != 0)
            return errno == ENOENT ? WriteObstacle{WriteObstacle::kNoFolder}
                                   : WriteObstacle{WriteObstacle::kError, errno};
        if (!S_ISDIR(st.st_mode)) return {WriteObstacle::kError, ENOTDIR};
        if (::access(folder.c_str(), W_OK) != 0) return {WriteObstacle::kError, errno};
    }
    return {WriteObstacle::kError, error};
}

}  // namespace kestrel
