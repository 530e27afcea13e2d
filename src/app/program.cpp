/*
 * Builds the program's parts in member order, with each taking references to the parts before it.
 * attach is called last, once the shell exists. open_from_arguments converts the command line and
 * opens the file it names.
 */
#include "app/program.h"

#include <string>
#include <system_error>
#include <vector>

#include "shell/command_line.h"

namespace kestrel {

Program::Program(Settings settings)
    : settings_(std::move(settings)),
      doc_(make_screen_document()),
      window_(*doc_, settings_),
      session_(settings_, window_),
      screen_(*doc_, session_, window_),
      files_(*doc_, window_),
      dialogs_(window_, session_),
      shell_(*doc_, settings_, window_, session_, screen_, files_, dialogs_) {
    window_.attach(shell_);
}

Program::~Program() {
    window_.finish();
}

void Program::open_from_arguments(const QStringList& arguments) {
    std::vector<std::string> args;
    // Index 0 is the program's own name and is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        args.push_back(arguments[i].toStdString());  // UTF-8, the file system's names
    std::error_code ec;
    const std::filesystem::path start = std::filesystem::current_path(ec);
    // If the current directory cannot be read, an empty start path is passed instead.
    const std::filesystem::path file = file_argument(args, ec ? std::filesystem::path() : start);
    if (!file.empty()) shell_.open_file(file.string());
}

}  // namespace kestrel
