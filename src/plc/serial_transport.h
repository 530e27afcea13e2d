// The RS-232C line: a COM port as a termios device, 19200 baud, 8 data bits,
// no parity, 1 stop bit, raw, DTR on, RTS off, no flow control. Opened by the
// user-interface thread and then used by the worker alone.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "plc/transport.h"

namespace kestrel {

// Results of open_serial.
enum SerialOpenResult : int {
    kSerialOpened = 0,
    kSerialCannotOpen = 1,
    kSerialCannotConfigure = 2,
    kSerialNoWorker = 3,
    kSerialBadPortNumber = 4,
};

// What an open that failed with `result` (not kSerialOpened) means for the
// user, naming the setting or the device ("COM5 (/dev/ttyS4) を開けません").
std::string serial_open_failure_text(int result, int32_t com_port_no);

// The line's time-outs.
constexpr int kSerialReadGapMs = 100;   // longest gap between two bytes of one read
constexpr int kSerialReadBaseMs = 100;  // a read's total: 100 ms + 2 ms per requested byte
constexpr int kSerialReadPerByteMs = 2;
constexpr int kSerialWriteBaseMs = 1000;  // a write's total: 1000 ms + 10 ms per byte
constexpr int kSerialWritePerByteMs = 10;

// The device path of COM port n: $KESTREL_COM<n> when set, else COM1..COM32 ->
// /dev/ttyS0..31, COM33..COM64 -> /dev/ttyUSB0..31, COM65..COM96 ->
// /dev/ttyACM0..31. Empty for other numbers (1..255 may still be overridden).
std::string com_device_path(int32_t com_port_no);

class SerialPort {
  public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens COM port n (1..255) for reading and writing, not shared, and
    // configures the line: kSerialOpened, kSerialCannotOpen,
    // kSerialCannotConfigure or kSerialBadPortNumber (no device touched).
    int open(int32_t com_port_no);
    int open_path(const std::string& path);
    // Drops what the line has received, then closes the port.
    void close();
    bool is_open() const { return fd_ >= 0; }

    // Drops whatever the line has received and not been read yet.
    void flush_input();
    // Writes every byte within the write time-out: 0 written, 1 failed.
    int write(std::span<const uint8_t> bytes);
    // One read by the line's time-outs into buffer[filled..]: takes what has
    // arrived, or else waits for the first byte until the read's total time-out or `deadline`,
    // whichever is first, then takes bytes until a gap of 100 ms, the total, or until `complete`
    // (given the whole buffer so far) says a whole frame is there. kData with the count, kTimeout
    // when nothing came, kInterrupted after interrupt(), kError when the port failed.
    using Complete = bool (*)(std::span<const uint8_t> buffer);
    Received read(std::span<uint8_t> buffer, std::size_t filled, Clock::time_point deadline,
                  Complete complete = nullptr);

    // Ends the current and every later wait at once, from any thread, until the next open.
    void interrupt() { wake_.signal(); }

  private:
    int configure();
    // Waits for input; false on time-out or interrupt (`why` says which).
    bool wait_readable(Clock::time_point until, Received::Kind& why);

    int fd_ = -1;
    WakeFd wake_;
};

}  // namespace kestrel
