// Recording the trend to a CSV file in the background: the window hands over
// whole lines, a thread of the recorder's own writes what has gathered at
// least once a second (and at once when asked), so that a crash loses at most
// a second and the file always ends with a whole line; the window never waits
// for the disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace kestrel {

// The longest a line waits before it is written.
constexpr int kTrendFlushMs = 1000;

class TrendRecorder {
  public:
    TrendRecorder() = default;
    ~TrendRecorder();  // stops, writing what is left
    TrendRecorder(const TrendRecorder&) = delete;
    TrendRecorder& operator=(const TrendRecorder&) = delete;

    // Creates (or empties) the file and writes the header line: an empty text,
    // or what went wrong. A recording under way is stopped first.
    std::string start(const std::filesystem::path& path, const std::string& header);
    // One line, written within a second. Nothing while not recording.
    void add(std::string line);
    // Writes what has gathered now (returns at once; flushed_lines() tells when it is done).
    void flush_soon();
    // Writes what is left and closes the file.
    void stop();

    bool recording() const;
    const std::filesystem::path& path() const { return path_; }
    // Lines handed to the kernel (the header not counted) and the file's size.
    uint64_t flushed_lines() const;
    uint64_t bytes() const;
    // What stopped the recording (a full disk): empty while all is well.
    std::string error() const;

  private:
    void loop();

    std::filesystem::path path_;
    int fd_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::string pending_;  // whole lines not written yet
    uint64_t pending_lines_ = 0;
    uint64_t flushed_lines_ = 0;
    uint64_t bytes_ = 0;
    bool running_ = false;
    bool flush_asked_ = false;
    std::string error_;
};

}  // namespace kestrel
