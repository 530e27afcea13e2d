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

// A write's total time-out: 1000 ms + 10 ms per byte.
constexpr int kSerialWriteBaseMs = 1000;
constexpr int kSerialWritePerByteMs = 10;

// The device path of COM port n: $KESTREL_COM<n> when set, else COM1..COM32 ->
// /dev/ttyS0..31, COM33..COM64 -> /dev/ttyUSB0..31, COM65..COM96 ->
// /dev/ttyACM0..31. Empty for other numbers (1..255 may still be overridden).
std::string com_device_path(int32_t com_port_no);

class SerialPort : public Transport {
  public:
    SerialPort() = default;
    ~SerialPort() override;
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

    // Writes every byte within the write time-out: 0, or ETIMEDOUT, ECANCELED
    // after interrupt(), or the line's error code.
    int send(std::span<const uint8_t> bytes) override;
    // Takes what has arrived; with nothing there, waits for the first byte until
    // `deadline` (on the system's steady clock), then takes what has come with it.
    // kData with the count, kTimeout when nothing came, kInterrupted after
    // interrupt(), kError when the line failed or hung up.
    Received receive(std::span<uint8_t> into, Clock::time_point deadline) override;
    void interrupt() override { wake_.signal(); }

  private:
    int configure();
    // Waits for input; false on time-out or interrupt (`why` says which).
    bool wait_readable(Clock::time_point until, Received::Kind& why);

    int fd_ = -1;
    WakeFd wake_;
};

}  // namespace kestrel
