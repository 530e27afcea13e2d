// File access in whole blocks, and the safe replace that every save uses: the
// bytes go to a new file beside the target, are flushed to the disk, and only
// then take the target's place, so a failed save never costs the old file.
// Where the folder's permissions refuse a new file beside it (a read-only
// folder with a writable file), the target is written in place instead.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace kestrel {

// An owned file descriptor.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept;
    int get() const { return fd_; }
    // Closes now; false when the close reported an error (a delayed write failure).
    bool close();

  private:
    int fd_;
};

struct WriteBlock {
    const void* data;
    std::size_t size;
};
struct ReadBlock {
    void* data;
    std::size_t size;
};

// All blocks, in order, in one vectored call (more only after a signal or a
// partial transfer). A read that meets the end of the file sets at_end.
bool read_blocks(int fd, std::span<const ReadBlock> blocks, bool& at_end);
bool write_blocks(int fd, std::span<const WriteBlock> blocks);

// The whole of what fd gives, read in chunks, or a little more than `most`
// bytes when it gives more: a file too large, a pipe or a device with no size
// to look at first stops there instead of taking all memory, and a small file
// takes only its own size. Empty (errno set) when a read fails.
std::optional<std::string> read_at_most(int fd, std::size_t most);

enum class ReplaceResult {
    kOk,
    kCannotOpen,   // the target is not a writable regular file, or no file can be made beside it
    kWriteFailed,  // a write, flush or rename failed, or the disk refused the new file beside
                   // the target (full, over quota, failing); the previous file is intact
};

struct ReplaceOptions {
    // The replaced file stays as PATH.bak (one generation): a hard link, or a copy where
    // the file system has none; a folder that takes no new file gets no .bak.
    bool keep_backup = false;
    // The new file and the rename reach the disk before the call returns. Output
    // that can be made again (a rendered page) may skip the wait: no reader
    // still sees a half-written file, but a power failure soon after may cost it.
    bool flush_to_disk = true;
};

// Writes the blocks, in order, as the new content of path. A symbolic link is
// followed (the link stays); the new file keeps the old one's mode and owner.
// When the folder's permissions refuse a file beside an existing writable
// target, the target is overwritten in place (and cut to the new size) once
// everything is ready; should that write fail, the old content is put back
// and the failure reported. The old content is read first for that, so a
// target that may be written but not read is refused there (kCannotOpen).
ReplaceResult replace_file(const std::filesystem::path& path, std::span<const WriteBlock> blocks,
                           ReplaceOptions options = {});

// What stood in the way of writing PATH, found by looking at it and its folder
// after a write failed: what a user should be told, in the caller's words.
struct WriteObstacle {
    enum Kind {
        kError,     // `error` says (EACCES: no permission), or nothing is known when it is 0
        kFolder,    // PATH is a folder
        kNotAFile,  // PATH is a device, a named pipe, ...
        kNoFolder,  // the folder PATH names does not exist
    };
    Kind kind = kError;
    int error = 0;
};
// `error` is the failed write's errno, told when nothing at PATH says more.
WriteObstacle why_not_written(const std::filesystem::path& path, int error);

// The name the previous content of path keeps after a save: PATH.bak.
std::filesystem::path backup_path(const std::filesystem::path& path);

}  // namespace kestrel
