/*
 * Writes CSV lines to a file from a background thread. start() writes the header synchronously and
 * launches loop(). add() appends to pending_ under mutex_. loop() wakes on flush_soon(), on stop()
 * or every kTrendFlushMs, swaps pending_ out and writes it with the lock released. stop() clears
 * running_, joins the thread after its last pass and closes fd_.
 */
#include "runtime/trend_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace kestrel {

namespace {

// Writes all of `text`; the errno of a failure, 0 on success.
int write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A short write advances done and loops again, while EINTR retries the same range without
        // advancing.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

TrendRecorder::~TrendRecorder() {
    stop();
}

std::string TrendRecorder::start(const std::filesystem::path& path, const std::string& header) {
    // Stopping first means any previous writer thread has finished before fd_ is replaced.
    stop();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    if (const int e = write_all(fd, header); e != 0) {
        ::close(fd);
        return std::strerror(e);
    }
    // The lock is held while the thread is created, so loop() blocks on mutex_ until start()
    // returns and then sees every field set below.
    std::lock_guard lock(mutex_);
    path_ = path;
    fd_ = fd;
    pending_.clear();
    pending_lines_ = flushed_lines_ = 0;
    bytes_ = header.size();
    error_.clear();
    running_ = true;
    flush_asked_ = false;
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error& e) {
        running_ = false;
        ::close(fd_);
        fd_ = -1;
        return e.what();
    }
    return {};
}

void TrendRecorder::add(std::string line) {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    pending_ += line;
    ++pending_lines_;
}

void TrendRecorder::flush_soon() {
    {
        std::lock_guard lock(mutex_);
        flush_asked_ = true;
    }
    cv_.notify_one();
}

void TrendRecorder::stop() {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool TrendRecorder::recording() const {
    std::lock_guard lock(mutex_);
    return running_;
}

uint64_t TrendRecorder::flushed_lines() const {
    std::lock_guard lock(mutex_);
    return flushed_lines_;
}

uint64_t TrendRecorder::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::string TrendRecorder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void TrendRecorder::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait_for(lock, std::chrono::milliseconds(kTrendFlushMs),
                     [&] { return !running_ || flush_asked_; });
        // This is read under the lock before the swap. Once running_ is false, add() accepts
        // nothing, so this pass drains every remaining line before the thread exits.
        const bool last = !running_;
        flush_asked_ = false;
        std::string text;
        text.swap(pending_);
        const uint64_t lines = pending_lines_;
        pending_lines_ = 0;
        if (!text.empty()) {
            // The disk is not the window's to wait for: written with the lock released.
            lock.unlock();
            const int e = write_all(fd_, text);
            lock.lock();
            // On a failed write this batch is lost and running_ turns false, so later add() calls
            // are ignored; stop() still joins the thread and closes the file.
            if (e != 0) {
                error_ = std::strerror(e);
                running_ = false;
                return;
            }
            flushed_lines_ += lines;
            bytes_ += text.size();
        }
        if (last) return;
    }
}

}  // namespace kestrel
