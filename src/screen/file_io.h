// File access in whole blocks, and the safe replace that every save uses: the
// bytes go to a new file beside the target, are flushed to the disk, and only
// then take the target's place, so a failed save never costs the old file.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <filesystem>
#include <span>

namespace kestrel {

// An owned file descriptor.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now; false when the close reported an error (a delayed write failure).
    bool close();

  private:
    int fd_;
};

// One block in one call; the loop only resumes after a signal or a partial
// transfer. A read that meets the end of the file sets at_end.
bool read_block(int fd, void* data, std::size_t size, bool& at_end);
bool write_block(int fd, const void* data, std::size_t size);

struct WriteBlock {
    const void* data;
    std::size_t size;
};

enum class ReplaceResult {
    kOk,
    kCannotOpen,   // the target is not a writable regular file, or no file can be made beside it
    kWriteFailed,  // a write, flush or rename failed; the previous file is intact
};

// Writes the blocks, in order, as the new content of path. A symbolic link is
// followed (the link stays); the new file keeps the old one's mode and owner.
ReplaceResult replace_file(const std::filesystem::path& path, std::span<const WriteBlock> blocks);

}  // namespace kestrel
