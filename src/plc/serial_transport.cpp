#include "plc/serial_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kestrel {

namespace {

constexpr int kRangeSize = 32;  // ports per device family in the COM number rule

}  // namespace

std::string com_device_path(int32_t n) {
    if (n < 1 || n > 255) return {};
    const std::string variable = "KESTREL_COM" + std::to_string(n);
    if (const char* path = std::getenv(variable.c_str()); path != nullptr && *path != 0)
        return path;
    static constexpr const char* kFamilies[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};
    const int family = (n - 1) / kRangeSize;
    if (family >= 3) return {};
    return kFamilies[family] + std::to_string((n - 1) % kRangeSize);
}

std::string serial_open_failure_text(int result, int32_t com_port_no) {
    const std::string com = "COM" + std::to_string(com_port_no);
    const std::string path = com_device_path(com_port_no);
    switch (result) {
        case kSerialBadPortNumber:
            return "plc_com_port_no=" + std::to_string(com_port_no) + " は 1..255 の範囲外です";
        case kSerialCannotOpen:
            if (path.empty()) return com + " に当たるデバイスがありません";
            return com + " (" + path + ") を開けません";
        case kSerialCannotConfigure:
            return com + " (" + path + ") の回線を設定できません";
        case kSerialNoWorker:
            return "CreateThreadで失敗しました。";
        default:
            return com;
    }
}

SerialPort::~SerialPort() {
    close();
}

int SerialPort::open(int32_t com_port_no) {
    if (com_port_no < 1 || com_port_no > 255) return kSerialBadPortNumber;
    const std::string path = com_device_path(com_port_no);
    if (path.empty()) return kSerialCannotOpen;
    return open_path(path);
}

int SerialPort::open_path(const std::string& path) {
    close();
    wake_.reset();
    // Non-blocking, so that a line without carrier cannot hold the open; every
    // wait is a poll() with its own time-out.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kSerialCannotOpen;
    // Not shared: a second open of the device is refused while we hold it.
    if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) {
        ::close(fd);
        return kSerialCannotOpen;
    }
    fd_ = fd;
    if (configure() != 0) {
        ::close(fd_);
        fd_ = -1;
        return kSerialCannotConfigure;
    }
    return kSerialOpened;
}

int SerialPort::configure() {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return 1;
    cfmakeraw(&t);  // binary: no character translation, no echo, no signals
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, B19200) != 0 || cfsetospeed(&t, B19200) != 0) return 1;
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return 1;
    // DTR on, RTS off. A pty has no modem lines and refuses both; that is no failure.
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    if (::ioctl(fd_, TIOCMBIS, &dtr) != 0 && errno != ENOTTY && errno != EINVAL) return 1;
    if (::ioctl(fd_, TIOCMBIC, &rts) != 0 && errno != ENOTTY && errno != EINVAL) return 1;
    return 0;
}

void SerialPort::close() {
    if (fd_ < 0) return;
    tcflush(fd_, TCIFLUSH);
    ::close(fd_);
    fd_ = -1;
}

int SerialPort::send(std::span<const uint8_t> bytes) {
    if (fd_ < 0) return EBADF;
    const auto deadline =
        Clock::now() +
        std::chrono::milliseconds(kSerialWriteBaseMs +
                                  kSerialWritePerByteMs * static_cast<int>(bytes.size()));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return errno;
        pollfd p[2] = {{fd_, POLLOUT, 0}, {wake_.fd(), POLLIN, 0}};
        const int ready = ::poll(p, 2, remaining_ms(deadline));
        if (p[1].revents & POLLIN) return ECANCELED;
        if (ready == 0) return ETIMEDOUT;
        if (ready < 0 && errno != EINTR) return errno;
    }
    return 0;
}

bool SerialPort::wait_readable(Clock::time_point until, Received::Kind& why) {
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
        const int n = ::poll(p, 2, remaining_ms(until));
        if (n < 0 && errno == EINTR) continue;
        if (p[1].revents & POLLIN) {
            why = Received::kInterrupted;
            return false;
        }
        if (n <= 0) {
            why = n < 0 ? Received::kError : Received::kTimeout;
            return false;
        }
        // A line that has hung up is readable for ever but gives nothing.
        if ((p[0].revents & POLLIN) == 0) {
            why = Received::kError;
            return false;
        }
        return true;
    }
}

Received SerialPort::receive(std::span<uint8_t> into, Clock::time_point deadline) {
    if (fd_ < 0) return {Received::kError, 0, EBADF};
    for (;;) {
        // With no byte there, a raw line reads 0 (or EAGAIN): then wait for one.
        const ssize_t n = ::read(fd_, into.data(), into.size());
        if (n > 0) return {Received::kData, static_cast<std::size_t>(n)};
        if (n < 0 && errno == EINTR) continue;
        // A pty whose other side has gone reads as an error; nothing more will come.
        if (n < 0 && errno != EAGAIN) return {Received::kError, 0, errno};
        Received::Kind why = Received::kTimeout;
        if (!wait_readable(deadline, why)) return {why, 0, why == Received::kError ? EIO : 0};
    }
}

}  // namespace kestrel
