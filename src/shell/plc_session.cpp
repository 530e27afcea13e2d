#include "shell/plc_session.h"

namespace kestrel {

PlcSession::PlcSession(Settings& settings, ShellUi& ui) : settings_(settings), ui_(ui) {
    set_mode(Mode::kDrawing);
    // The program keeps the last exchanges at all times, so that the log
    // window, opened after a failure, still shows the exchange that failed.
    plc_->log.attach();
}

PlcSession::~PlcSession() {
    worker_->stop_worker();
    plc_->log.detach();
}

void PlcSession::set_mode(Mode mode) {
    WorkerSettings& ws = plc_->settings;
    ws.connection_mode.store(settings_.connection_mode);
    ws.ascii_code.store(settings_.ascii_code);
    ws.write_mode.store(settings_.write_mode);
    // The screen shows values once per refresh tick: reading more often only loads the PLC.
    ws.read_interval_ms.store(refresh_interval_ms(settings_));
    plc_->set_mode(mode);
}

bool PlcSession::start_worker() {
    const WorkerStart start = worker_->start_worker();
    if (!start.started) ui_.tell(thread_error_text(start.error_code), kThreadErrorCaption);
    return start.started;
}

void PlcSession::stop_worker() {
    worker_->stop_worker();
}

WorkerStart PlcSession::start_online_worker(const LinkSet& links) {
    // The worker waits until the shell makes the mode ON-LINE, so that a write
    // queued OFF-LINE is sent to the PLC rather than applied to the images.
    const Mode before = plc_->mode();
    plc_->set_mode(Mode::kDrawing);
    // No value of an earlier run or of the simulation may pass for the PLC's:
    // the page shows zeros until the first answer. The worker is not running here.
    plc_->images.clear();
    plc_->error_number.store(0, std::memory_order_release);
    plc_->end_code.store(0, std::memory_order_release);
    plc_->error_exchange.store(0, std::memory_order_release);
    worker_->set_links(links);
    const WorkerStart start = worker_->start_worker();
    if (!start.started) {
        worker_->set_links({});
        plc_->set_mode(before);
    }
    return start;
}

ConnectOutcome PlcSession::tcp_connect() {
    const TcpConnect c =
        tcp_->connect({settings_.plc_ip1, settings_.plc_ip2, settings_.plc_ip3, settings_.plc_ip4},
                      settings_.plc_port);
    if (!c.ok) return {false, c.message ? c.message->text : std::string()};
    tcp_link_->reset();
    const WorkerStart start =
        start_online_worker({&tcp_link_->ascii(), &tcp_link_->binary(), nullptr});
    if (!start.started) {
        tcp_->disconnect();
        return {false, thread_error_text(start.error_code)};
    }
    return {true, {}};
}

void PlcSession::tcp_disconnect() {
    tcp_->interrupt();  // a request waiting for its response gives up at once
    worker_->stop_worker();
    worker_->set_links({});
    if (const auto message = tcp_->disconnect()) ui_.tell(message->text, message->caption);
}

int PlcSession::open_serial() {
    if (!com_port_valid(settings_.com_port)) return kSerialBadPortNumber;
    if (const int r = serial_->open(settings_.com_port); r != kSerialOpened) return r;
    if (!start_online_worker({nullptr, nullptr, serial_link_.get()}).started) {
        serial_->close();
        ui_.tell("CreateThreadで失敗しました。", kCaption, MessageIcon::kNone, false);
        return kSerialNoWorker;
    }
    return kSerialOpened;
}

void PlcSession::close_serial() {
    serial_->interrupt();
    worker_->stop_worker();
    worker_->set_links({});
    serial_->close();
}

int32_t PlcSession::disconnect_request() const {
    return plc_->disconnect_request.load(std::memory_order_acquire);
}

void PlcSession::clear_disconnect_request() {
    plc_->disconnect_request.store(0, std::memory_order_release);
}

}  // namespace kestrel
