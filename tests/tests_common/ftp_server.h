// Starts the test FTP server (pyftpdlib) on 127.0.0.1 with a fresh home folder,
// account MELSEC / QTRVXK, and stops it by its process id at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests_common/server_process.h"
#include "tests_common/temp_dir.h"

namespace kestrel {

class FtpServer {
  public:
    // rate > 0 limits the data connection to about that many bytes per second.
    explicit FtpServer(int rate = 0)
        : process_({"/usr/bin/python3",
                    std::string(KESTREL_SOURCE_DIR) + "/tests/tests_common/ftp_server.py", "--home",
                    home_.path().string(), "--rate", std::to_string(rate)}) {}

    bool started() const { return process_.started(); }
    int port() const { return process_.port(); }
    // What the host field takes to reach it.
    std::string host() const { return "127.0.0.1:" + process_.line(); }
    const std::filesystem::path& home() const { return home_.path(); }
    // Ends the server at once, as a crash or a pulled cable would.
    void kill() { process_.stop(SIGKILL); }
    // Freezes it: its connections stay open but carry nothing.
    void pause() { process_.signal(SIGSTOP); }

  private:
    TempDir home_;
    ServerProcess process_;
};

}  // namespace kestrel
