// The subsystems behind the shell, wired together: the screen document, the
// device images and worker, the refresh cycle, the operator input, the files.
// Each subsystem keeps its own state here and fills in its hooks.
#pragma once

#include "app/core/file_commands.h"
#include "app/core/settings.h"
#include "app/core/shell.h"
#include "plc/plc_state.h"
#include "plc/serial_link.h"
#include "plc/tcp_link.h"
#include "plc/worker.h"
#include "runtime/input.h"
#include "runtime/refresh.h"
#include "runtime/tag_draw.h"
#include "screen/screen_model.h"

namespace kestrel {

class AppServices : public ShellServices, private RefreshHost, private InputHost {
  public:
    AppServices(ScreenDocument& doc, Settings& settings, ShellUi& ui);
    ~AppServices() override;

    void reset_char_display() override;
    void paint_page(Canvas& canvas, int number_display) override;
    void mode_changed(Mode mode) override;

    // Worker and refresh cycle. OFF-LINE runs the worker without a transport;
    // the transports give it theirs through worker().set_links().
    bool start_worker() override;
    void stop_worker() override;
    int32_t disconnect_request() const override;
    void clear_disconnect_request() override;
    void prepare_page() override;
    void build_display_table() override;
    void refresh_tick() override;
    void clear_error_shown() override { runtime_.error_shown = false; }

    // ON-LINE: each opens its transport, gives the worker its links and starts
    // it; a transport's own failure message goes to the user through tell().
    bool tcp_connect() override;
    void tcp_disconnect() override;
    int open_serial() override;
    void close_serial() override;
    TcpLink& tcp_link() { return *tcp_link_; }
    SerialLink& serial_link() { return *serial_link_; }

    // Operator input outside drawing mode.
    void mouse_down(int x, int y) override;
    void mouse_up(int x, int y) override;
    InputState& input() { return input_; }

    // What the worker and the user-interface thread share (images, lists, queue).
    PlcShared& plc() { return *plc_; }
    RuntimeState& runtime() { return runtime_; }
    Worker& worker() { return *worker_; }

    // File commands and the save question.
    void file_command(int command_id) override { files_.run(command_id); }
    void open_file(const std::string& path) override { files_.open_file(path); }
    bool save_question() override { return files_.save_question(); }

    Mode mode() const { return mode_; }
    CharDisplay& char_display() { return char_display_; }
    KeypadEntries& entries() { return entries_; }
    FileCommands& files() { return files_; }

  private:
    ScreenDocument& doc_;
    Settings& settings_;
    ShellUi& ui_;
    Mode mode_ = Mode::kDrawing;
    // RefreshHost: status part 2 and the full repaint of a page switch.
    void set_status_text(const std::string& text) override;
    void full_repaint() override;
    // InputHost: keypad entry lines and the page switch of a pressed tag.
    Canvas& canvas() override { return ui_.page_canvas(); }
    void page_switched() override;

    // Starts the worker for a transport just opened.
    WorkerStart start_online_worker(const LinkSet& links);

    std::unique_ptr<PlcShared> plc_ = make_plc_shared();
    std::unique_ptr<TcpTransport> tcp_ = std::make_unique<TcpTransport>();
    std::unique_ptr<TcpLink> tcp_link_ = std::make_unique<TcpLink>(*tcp_);
    std::unique_ptr<SerialPort> serial_ = std::make_unique<SerialPort>();
    std::unique_ptr<SerialLink> serial_link_ = std::make_unique<SerialLink>(*serial_);
    RuntimeState runtime_;
    std::unique_ptr<Worker> worker_ = std::make_unique<Worker>(*plc_);  // after plc_: ends first
    CharDisplay char_display_;
    KeypadEntries entries_;
    InputState input_;
    FileCommands files_{doc_, ui_};
};

}  // namespace kestrel
