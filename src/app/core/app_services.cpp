/*
 * Owns the device state, transports and worker behind the shell and forwards the shell's calls to
 * them. The worker reaches a transport only through the links given to set_links(). Each ON-LINE
 * open resets its link, starts the worker and undoes both on failure; each close interrupts, stops
 * the worker, clears the links and then closes. Mode changes copy the connection settings into the
 * atomics shared with the worker.
 */
#include "app/core/app_services.h"

#include "runtime/paint.h"

namespace kestrel {

AppServices::AppServices(ScreenDocument& doc, Settings& settings, ShellUi& ui)
    : doc_(doc), settings_(settings), ui_(ui) {
    // Puts the settings copy and the shared mode in place from construction on.
    mode_changed(Mode::kDrawing);
}

// No thread is left running at exit, whatever the mode.
AppServices::~AppServices() {
    worker_->stop_worker();
}

void AppServices::mode_changed(Mode mode) {
    mode_ = mode;
    // Settings change only in drawing mode, so a copy at every mode change is current.
    WorkerSettings& ws = plc_->settings;
    ws.plc_conection_mode.store(settings_.plc_conection_mode);
    ws.plc_socket_asc_mode.store(settings_.plc_socket_asc_mode);
    ws.debris_write_mode.store(settings_.debris_write_mode);
    plc_->set_mode(static_cast<int32_t>(mode));
}

bool AppServices::start_worker() {
    const WorkerStart start = worker_->start_worker();
    if (!start.started) ui_.tell(thread_error_text(start.error_code), kThreadErrorCaption);
    return start.started;
}

void AppServices::stop_worker() {
    worker_->stop_worker();
}

WorkerStart AppServices::start_online_worker(const LinkSet& links) {
    // The worker waits until the shell makes the mode ON-LINE, so that a write
    // queued OFF-LINE is sent to the PLC rather than applied to the images.
    const int32_t before = plc_->mode();
    // The previous mode and empty links are restored if the start fails, so a failed open leaves
    // the shared state as it was.
    plc_->set_mode(kModeDrawing);
    worker_->set_links(links);
    const WorkerStart start = worker_->start_worker();
    if (!start.started) {
        worker_->set_links({});
        plc_->set_mode(before);
    }
    return start;
}

bool AppServices::tcp_connect() {
    const TcpConnect c =
        tcp_->connect({settings_.ip_no1, settings_.ip_no2, settings_.ip_no3, settings_.ip_no4},
                      settings_.port_no);
    if (!c.ok) {
        if (c.message) ui_.tell(c.message->text, c.message->caption);
        return false;
    }
    tcp_link_->reset();
    // Only the ASCII and binary links go to the worker, no serial link; if the worker does not
    // start, the transport is disconnected again and the connect counts as failed.
    const WorkerStart start =
        start_online_worker({&tcp_link_->ascii(), &tcp_link_->binary(), nullptr});
    if (!start.started) {
        ui_.tell(thread_error_text(start.error_code), kThreadErrorCaption);
        tcp_->disconnect();
        return false;
    }
    return true;
}

void AppServices::tcp_disconnect() {
    tcp_->interrupt();  // a request waiting for its response gives up at once
    // Stopping comes before the links are cleared and the transport is disconnected, so the worker
    // is not left holding a closed transport.
    worker_->stop_worker();
    worker_->set_links({});
    if (const auto message = tcp_->disconnect()) ui_.tell(message->text, message->caption);
}

int AppServices::open_serial() {
    // Returns kSerialOpened or the first failure: the bad-number code, the port's own open result,
    // or kSerialNoWorker when the worker did not start.
    if (!com_port_valid(settings_.plc_com_port_no)) return kSerialBadPortNumber;
    if (const int r = serial_->open(settings_.plc_com_port_no); r != kSerialOpened) return r;
    serial_link_->reset();
    if (!start_online_worker({nullptr, nullptr, serial_link_.get()}).started) {
        serial_->close();
        ui_.tell("CreateThreadで失敗しました。", kCaption, MessageIcon::kNone, false);
        return kSerialNoWorker;
    }
    return kSerialOpened;
}

void AppServices::close_serial() {
    serial_->interrupt();
    worker_->stop_worker();
    worker_->set_links({});
    serial_->close();
}

int32_t AppServices::disconnect_request() const {
    // Acquire pairs with the release in clear_disconnect_request(); the shell's timer drops a TCP
    // connection when this is nonzero.
    return plc_->disconnect_request.load(std::memory_order_acquire);
}

void AppServices::clear_disconnect_request() {
    plc_->disconnect_request.store(0, std::memory_order_release);
}

void AppServices::prepare_page() {
    kestrel::prepare_page(doc_, *plc_);
}

void AppServices::build_display_table() {
    kestrel::build_display_table(doc_, runtime_);
}

void AppServices::refresh_tick() {
    const RefreshTarget target{ui_.page_canvas(), char_display_, entries_, *this};
    if (kestrel::refresh_tick(doc_, *plc_, runtime_, target)) ui_.show_drawn();
}

void AppServices::set_status_text(const std::string& text) {
    ui_.set_status_text(2, text);
}

void AppServices::full_repaint() {
    ui_.repaint();
}

void AppServices::reset_char_display() {
    char_display_.reset();
}

void AppServices::paint_page(Canvas& canvas, int number_display) {
    // Editing looks are chosen only in drawing mode; number_display comes from the shell, which
    // resets it after each paint.
    kestrel::paint_page(canvas, PaintSources{doc_, plc_->images, runtime_, char_display_, entries_,
                                             mode_ == Mode::kDrawing, number_display});
}

void AppServices::mouse_down(int x, int y) {
    if (mode_ == Mode::kDrawing) return;
    press_tags(InputTarget{doc_, *plc_, entries_, input_, *this}, x, y);
    ui_.show_drawn();
}

void AppServices::mouse_up(int /*x*/, int /*y*/) {
    // The page-switch flag clears on every release in any mode, so the next press starts with it
    // cleared.
    input_.page_switch_done = false;
    if (mode_ != Mode::kDrawing) release_tags(*plc_, input_);
}

void AppServices::page_switched() {
    prepare_page();
    ui_.repaint();
}

}  // namespace kestrel
