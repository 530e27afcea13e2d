/*
 * Serves simulated PLC requests either on a loopback TCP port, with one thread per accepted
 * connection, or on a serial device or pty on the calling thread. run_tcp waits on the listening
 * socket and the wake pipe and hands each accepted socket to start_connection. Each connection's
 * thread runs serve_connection, then close_connection, then sets done so that reap can join it.
 * Both serving loops cut whole frames out of a receive buffer, apply the link faults through
 * before_answer, have the Simulator build the answer and queue it for sending. stop() sets the
 * stopped flag, writes to the wake pipe and shuts every client socket down, so that the polls
 * waiting on them return; connections_mutex_ guards the list and each connection's fd.
 */
#include "sim_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <system_error>
#include <vector>

namespace kestrel::plcsim {

namespace {

// Received bytes kept per client: more than the longest request.
constexpr std::size_t kReceiveBytes = 32768;
// How long accept waits when descriptors ran out, for a client to leave.
constexpr int kAcceptBackoffMs = 100;

// If F_GETFL fails the descriptor is left blocking as it was.
void set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Out of descriptors or memory: the waiting connection stays queued and the
// listening socket stays readable, so accepting again at once would spin.
bool accept_must_wait(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// Raw mode with no echo and no line editing, 19200 in both directions; CLOCAL ignores the modem
// lines and CREAD enables the receiver. A descriptor that is not a terminal fails tcgetattr and is
// left untouched, and a failing tcsetattr is ignored.
void make_raw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &t);
}

std::string peer_of(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // The listener is AF_INET only, so an IPv4 address is all a peer can have; "?" stands for a
    // peer that cannot be named.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "?";
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

const char* command_name(uint16_t command) {
    switch (command) {
        case 0x0401:
            return "batch-read";
        case 0x1401:
            return "batch-write";
        case 0x0403:
            return "random-read";
        case 0x1402:
            return "random-write";
        case 0x0406:
            return "block-read";
        case 0x1406:
            return "block-write";
        case 0x0101:
            return "cpu-model";
        default:
            // Any other command code is traced as "unknown" with its number still in the line.
            return "unknown";
    }
}

// ASCII frames as their characters, the others as hex pairs.
void append_bytes(std::string& line, std::span<const uint8_t> bytes, Code code) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = bytes[i];
        // In ASCII code a byte outside the printable range still comes out as a hex pair, with no
        // separator, in the middle of the characters.
        if (code == Code::kAscii && b >= 0x20 && b < 0x7F) {
            line += static_cast<char>(b);
            continue;
        }
        // Binary bytes are separated by spaces, e.g. {0x50, 0x00} gives "50 00".
        if (code != Code::kAscii && i > 0) line += ' ';
        line += kDigits[b >> 4];
        line += kDigits[b & 15];
    }
}

// The local time of a trace line, to the millisecond.
std::string time_stamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The milliseconds past the whole second: an epoch time of ...12345 ms gives 345.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // "HH:MM:SS.mmm" is 12 characters plus the terminating NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return text;
}

}  // namespace

Server::Server(Simulator& sim, LinkFaults faults, Trace trace, int trace_fd, ServeLimits limits)
    : sim_(sim), faults_(faults), trace_(trace), trace_fd_(trace_fd), limits_(limits) {
    // The pipe that wakes a waiting run_tcp or run_serial; without it stop() still ends them
    // at their next wake-up.
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
}

Server::~Server() {
    // stop() first so every connection thread leaves its wait; the threads are joined before the
    // pipe they poll is closed.
    stop();
    reap(true);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

int Server::listen_tcp(uint16_t port, std::string& error) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) {
        error = std::strerror(errno);
        return -1;
    }
    const int one = 1;
    // SO_REUSEADDR lets the port be bound again at once after a previous run.
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 64) != 0) {
        error = std::strerror(errno);
        return -1;
    }
    socklen_t len = sizeof addr;
    // With port 0 the kernel chose the port, and getsockname reports it.
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

void Server::stop() {
    // exchange makes stop() idempotent. The wake byte is never read, so the pipe stays readable
    // and every later poll on it returns at once.
    if (stopped_.exchange(true)) return;
    if (wake_[1] >= 0) {
        const char c = 0;
        (void)!::write(wake_[1], &c, 1);
    }
    // A client thread waits in recv(); shutting its socket down ends the wait.
    std::lock_guard lock(connections_mutex_);
    for (const auto& c : connections_)
        if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
}

bool Server::pause(int ms) {
    // With no pipe (wake_[0] == -1) poll ignores that entry, and this becomes a plain sleep of ms.
    pollfd p{wake_[0], POLLIN, 0};
    ::poll(&p, 1, ms);
    return !stopping();
}

bool Server::before_answer(int answered) {
    if (faults_.silent) return false;
    // Answers numbered below delay_count are delayed: with delay_count 2 the first two wait
    // delay_ms and the rest go at once.
    if (faults_.delay_ms > 0 && (faults_.delay_count < 0 || answered < faults_.delay_count))
        return pause(faults_.delay_ms);
    return true;
}

void Server::reap(bool all) {
    // Ended connections are moved out under the lock and joined outside it, because a thread that
    // is still running takes the same lock in close_connection; joining under it could deadlock.
    std::list<std::unique_ptr<Connection>> ended;
    {
        std::lock_guard lock(connections_mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || (*it)->done.load(std::memory_order_acquire)) {
                ended.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : ended)
        if (c->thread.joinable()) c->thread.join();
}

void Server::run_tcp() {
    bool told_wait = false;
    while (!stopping()) {
        pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // EINTR just polls again; any other poll error ends the loop.
        if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
        if (stopping()) break;
        // Woken without a connection waiting, e.g. by EINTR.
        if ((p[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (accept_must_wait(errno)) {
                if (!told_wait) trace_note("-", std::string("accept: ") + std::strerror(errno));
                told_wait = true;
                // Joining ended clients frees their descriptors; the pause keeps the
                // still-readable listener from spinning.
                reap(false);
                pause(kAcceptBackoffMs);
            }
            // Other accept errors, such as a connection aborted before it was accepted, are
            // retried at once.
            continue;
        }
        told_wait = false;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        reap(false);
        start_connection(fd);
    }
    // Reached on a poll error too, so the clients still end and are joined.
    stop();
    reap(true);
}

void Server::start_connection(int fd) {
    // The peer name is looked up only when a trace will print it, and before the lock is taken.
    const std::string peer = trace_ != Trace::kOff ? peer_of(fd) : std::string();
    std::lock_guard lock(connections_mutex_);
    int serving = 0;
    // Connections that ended but are not reaped yet stay in the list and are not counted: with
    // max_clients 64 and 64 serving, the 65th is closed.
    for (const auto& c : connections_)
        serving += c->done.load(std::memory_order_acquire) ? 0 : 1;
    if (serving >= limits_.max_clients) {
        ::close(fd);
        trace_note(peer, "refused: " + std::to_string(serving) + " clients already");
        return;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->peer = peer;
    // The reference stays valid, since list elements do not move and reap joins the thread before
    // it destroys its Connection.
    Connection& ref = *c;
    connections_.push_back(std::move(c));
    try {
        ref.thread = std::thread([this, &ref] {
            serve_connection(ref);
            // The socket is closed before done is set, so reap never destroys a Connection whose
            // fd is still open.
            close_connection(ref, false);
            ref.done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error& e) {
        // No thread for this client: it alone is closed, the others go on.
        ::close(ref.fd);
        ref.fd = -1;
        ref.done.store(true, std::memory_order_release);
        trace_note(peer, std::string("closed: no thread: ") + e.what());
    }
}

void Server::close_connection(Connection& c, bool reset) {
    std::lock_guard lock(connections_mutex_);
    if (c.fd < 0) return;
    if (reset) {
        // A zero linger time makes close() drop unsent data and send RST instead of FIN.
        const linger hard{1, 0};  // close with RST
        setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(c.fd);
    c.fd = -1;
}

bool Server::flush(int fd, const std::vector<uint8_t>& out, std::size_t& sent) {
    while (sent < out.size()) {
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // A send of 0 bytes, or EAGAIN or EINTR, falls through to wait for room or for stop().
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p[2] = {{fd, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
        ::poll(p, 2, -1);
        if (stopping() || (p[0].revents & (POLLERR | POLLHUP)) != 0) return false;
    }
    return true;
}

void Server::serve_connection(Connection& c) {
    using Clock = std::chrono::steady_clock;
    // The copy stays usable without the lock because no other thread closes this descriptor;
    // stop() only shuts it down.
    const int fd = c.fd;  // only this thread closes it, through close_connection
    set_nonblocking(fd);
    std::vector<uint8_t> in(kReceiveBytes);
    std::size_t have = 0;
    std::vector<uint8_t> out;  // answers; those from `sent` on are not sent yet
    std::size_t sent = 0;
    int answered = 0;
    auto last_heard = Clock::now();
    const auto unsent = [&] { return out.size() - sent; };
    // stop() shuts the socket down, which ends the wait in poll().
    while (!stopping()) {
        // Answer what came while the unsent answers stay within their bound;
        // beyond it the client's requests wait in the socket until it reads.
        std::size_t at = 0;
        // Scanning resumes at `at`, the first byte not yet consumed in in[0..have).
        while (unsent() <= limits_.max_unsent) {
            const RequestScan scan =
                scan_request_tcp(std::span<const uint8_t>(in.data() + at, have - at));
            if (scan.status == RequestScan::kIncomplete) break;
            // Noise bytes are consumed by their length and never answered.
            if (scan.status == RequestScan::kNoise) {
                at += scan.length;
                continue;
            }
            const std::span<const uint8_t> request(in.data() + at, scan.length);
            at += scan.length;
            // Counted over requests: with close_after 2, requests 1 and 2 are answered and the
            // third closes the connection. Earlier answers are flushed first so the client gets
            // them, and reset_after wins when both counts are equal.
            if (answered == faults_.reset_after || answered == faults_.close_after) {
                flush(fd, out, sent);
                if (answered == faults_.reset_after) {
                    close_connection(c, true);
                } else {
                    ::shutdown(fd, SHUT_RDWR);
                }
                return;
            }
            // Answers before a late one go out in time.
            if (faults_.delay_ms > 0 && !flush(fd, out, sent)) return;
            const bool answer = before_answer(answered);
            // Dropped (silent) requests count too, so the fault counts refer to requests received,
            // not answers sent.
            ++answered;
            if (stopping()) return;
            if (!answer) continue;
            const std::size_t from = out.size();
            Summary summary;
            // Garbage mode replaces every answer with 64 'Z' bytes and does not pass the request
            // to the simulator.
            if (faults_.garbage)
                out.insert(out.end(), 64, 'Z');
            else
                sim_.answer(scan, request, out, summary);
            if (trace_ != Trace::kOff)
                trace(c.peer, request, std::span(out).subspan(from), summary);
        }
        // The partial request left over moves to the front of the buffer for the next recv to
        // complete.
        std::memmove(in.data(), in.data() + at, have - at);
        have -= at;
        // What was sent leaves the buffer, so that a client reading slowly but
        // steadily does not grow it either.
        if (sent == out.size() || sent >= limits_.max_unsent) {
            out.erase(out.begin(), out.begin() + static_cast<long>(sent));
            sent = 0;
        }

        // While over the bound, POLLIN is left out, so the kernel's receive buffer fills and TCP
        // slows the client down.
        const bool reading = unsent() <= limits_.max_unsent;
        pollfd p{fd, static_cast<short>((reading ? POLLIN : 0) | (unsent() > 0 ? POLLOUT : 0)), 0};
        int timeout = -1;
        if (limits_.idle_timeout_ms > 0) {
            const auto quiet =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_heard)
                    .count();
            if (quiet >= limits_.idle_timeout_ms) {
                trace_note(c.peer, "closed: idle");
                return;
            }
            // Time left until idle: with a 5000 ms limit and 3200 ms quiet, poll waits 1800 ms.
            timeout = static_cast<int>(limits_.idle_timeout_ms - quiet);
        }
        const int ready = ::poll(&p, 1, timeout);
        if (ready < 0 && errno != EINTR) return;
        // A timeout loops back to the idle check above, which closes the connection.
        if (ready <= 0) continue;
        if ((p.revents & POLLOUT) != 0) {
            const ssize_t n = ::send(fd, out.data() + sent, unsent(), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                // A send that makes progress counts as activity, so a client reading a long
                // backlog is not closed as idle.
                last_heard = Clock::now();
            }
        }
        // POLLHUP and POLLERR are read too, so that recv reports the end (0) or the error and the
        // loop returns.
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::recv(fd, in.data() + have, in.size() - have, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return;
            have += static_cast<std::size_t>(n);
            last_heard = Clock::now();
        }
    }
}

void Server::trace(const std::string& client, std::span<const uint8_t> request,
                   std::span<const uint8_t> response, const Summary& s) const {
    char head[160];
    // snprintf truncates a head longer than 160 bytes rather than overrun it.
    std::snprintf(head, sizeof head, "%s %s %s %s %04X/%04X %s", time_stamp().c_str(),
                  client.c_str(),
                  s.frame == FrameKind::kFormat5 ? "F5"
                  : s.frame == FrameKind::k4E    ? "4E"
                                                 : "3E",
                  s.code == Code::kAscii ? "ascii" : "binary", s.command, s.subcommand,
                  command_name(s.command));
    std::string line = head;
    // device is null for requests that name no device, such as the CPU model read.
    if (s.device != nullptr) line += " " + address_text(*s.device, s.number);
    if (s.points != 0) line += " points=" + std::to_string(s.points);
    char end[24];
    std::snprintf(end, sizeof end, " end=%04X", s.end_code);
    line += end;
    if (trace_ == Trace::kBytes) {
        line += " request=";
        append_bytes(line, request, s.code);
        line += " response=";
        append_bytes(line, response, s.code);
    }
    line += '\n';
    // One write per line, so that the lines of several clients never mix.
    (void)!::write(trace_fd_, line.data(), line.size());
}

void Server::trace_note(const std::string& client, const std::string& text) const {
    if (trace_ == Trace::kOff) return;
    const std::string line = time_stamp() + " " + client + " " + text + "\n";
    (void)!::write(trace_fd_, line.data(), line.size());
}

// A single-threaded loop: no lock, no per-connection state, one receive buffer and a queue of
// answers written as the line accepts them.
void Server::run_serial(int fd) {
    set_nonblocking(fd);
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> out;
    // Answers not yet on the line, oldest first; `written` bytes of the first are.
    std::deque<std::vector<uint8_t>> queue;
    std::size_t queued = 0, written = 0;
    long dropped = 0;
    int answered = 0;
    uint8_t chunk[4096];
    while (!stopping()) {
        // POLLOUT is asked for only while something waits, otherwise poll would return at once
        // every time.
        const short events = static_cast<short>(POLLIN | (queue.empty() ? 0 : POLLOUT));
        pollfd p[2] = {{fd, events, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
        if (stopping()) break;
        if ((p[0].revents & POLLOUT) != 0 && !queue.empty()) {
            const std::vector<uint8_t>& front = queue.front();
            const ssize_t n = ::write(fd, front.data() + written, front.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                queued -= static_cast<std::size_t>(n);
                if (written == front.size()) {
                    queue.pop_front();
                    written = 0;
                }
            } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
                break;
            }
        }
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0 && errno == EIO) {
            pause(20);  // a pty master whose slave is closed: wait for the next client
            continue;
        }
        if (n <= 0) break;
        buffer.insert(buffer.end(), chunk, chunk + n);
        for (;;) {
            // Frames are scanned from the start of the buffer; each is copied out before erase,
            // which invalidates the bytes it spans.
            const RequestScan scan = scan_request_f5(buffer);
            if (scan.status == RequestScan::kIncomplete) break;
            const std::vector<uint8_t> frame(buffer.begin(),
                                             buffer.begin() + static_cast<long>(scan.length));
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(scan.length));
            if (scan.status == RequestScan::kNoise) continue;
            out.clear();
            Summary summary;
            if (faults_.garbage) {
                // A frame whose header is noise: its station byte is not 0.
                out.assign(24, 0x5A);
                // Frame delimiters at both ends with filler in between.
                out[0] = 0x10;
                out[1] = 0x02;
                out[22] = 0x10;
                out[23] = 0x03;
            } else {
                sim_.answer(scan, frame, out, summary);
            }
            // Unlike the TCP loop, the simulator has already handled the request when the fault
            // decides to drop or delay its answer, and a delay holds up the whole line.
            const bool answer = before_answer(answered);
            ++answered;
            if (!answer) continue;
            if (trace_ != Trace::kOff) trace("serial", frame, out, summary);
            queued += out.size();
            queue.push_back(out);
            // A client that writes without reading: its oldest answers give way,
            // never the one being written.
            long dropping = 0;
            // With queue [A partly written, B, C new], B is dropped first; the front being written
            // and the newest answer always stay.
            while (queued > limits_.max_queued && queue.size() > (written > 0 ? 2u : 1u)) {
                const auto oldest = queue.begin() + (written > 0 ? 1 : 0);
                queued -= oldest->size();
                queue.erase(oldest);
                ++dropping;
            }
            if (dropping > 0) {
                dropped += dropping;
                trace_note("serial", "dropped " + std::to_string(dropping) + " unread answers (" +
                                         std::to_string(dropped) + " in all)");
            }
        }
    }
}

int open_serial_device(const std::string& path, std::string& error) {
    // O_NOCTTY keeps the device from becoming this process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return -1;
    }
    make_raw(fd);
    return fd;
}

int open_pty(std::string& path, std::string& error) {
    int master = -1, slave = -1;
    char name[256] = {};
    // name receives the slave's path; it is not bounded by a length argument, so the buffer is
    // generously sized.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        error = std::string("openpty: ") + std::strerror(errno);
        return -1;
    }
    make_raw(slave);
    make_raw(master);
    path = name;
    // The slave stays open (and is never read here) for the life of the process.
    return master;
}

}  // namespace kestrel::plcsim
