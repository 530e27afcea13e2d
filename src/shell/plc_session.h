// The PLC session: what the worker and the user-interface thread share (device
// images, read lists, write queue), the transports and their links, the worker,
// connecting and disconnecting, and the program's one mode.
#pragma once

#include <memory>

#include "plc/plc_state.h"
#include "plc/serial_link.h"
#include "plc/tcp_link.h"
#include "plc/worker.h"
#include "shell/settings.h"
#include "shell/shell.h"

namespace kestrel {

class PlcSession : public ShellSession {
  public:
    // Messages of the transports and the worker go to the user through ui.tell().
    PlcSession(Settings& settings, ShellUi& ui);
    // No thread is left running at exit, whatever the mode.
    ~PlcSession() override;

    // The mode lives with the worker, which reads it before every request.
    Mode mode() const override { return plc_->mode(); }
    // Settings change only in drawing mode, so the copy the worker takes at
    // every mode change is current.
    void set_mode(Mode mode) override;

    // OFF-LINE runs the worker without a transport.
    bool start_worker() override;
    void stop_worker() override;
    int32_t disconnect_request() const override;
    void clear_disconnect_request() override;
    uint64_t error_exchange() const override {
        return plc_->error_exchange.load(std::memory_order_acquire);
    }

    // ON-LINE: each opens its transport, gives the worker its links and starts
    // it; the shell tells the user what failed.
    ConnectOutcome tcp_connect() override;
    void tcp_disconnect() override;
    int open_serial() override;
    void close_serial() override;

    PlcShared& plc() { return *plc_; }
    Worker& worker() { return *worker_; }
    TcpLink& tcp_link() { return *tcp_link_; }
    SerialLink& serial_link() { return *serial_link_; }

  private:
    // Starts the worker for a transport just opened.
    WorkerStart start_online_worker(const LinkSet& links);

    Settings& settings_;
    ShellUi& ui_;
    std::unique_ptr<PlcShared> plc_ = make_plc_shared();
    std::unique_ptr<TcpTransport> tcp_ = std::make_unique<TcpTransport>();
    std::unique_ptr<TcpLink> tcp_link_ = std::make_unique<TcpLink>(*tcp_);
    std::unique_ptr<SerialPort> serial_ = std::make_unique<SerialPort>();
    std::unique_ptr<SerialLink> serial_link_ = std::make_unique<SerialLink>(*serial_);
    std::unique_ptr<Worker> worker_ = std::make_unique<Worker>(*plc_);  // after plc_: ends first
};

}  // namespace kestrel
