/*
 * Makes sockets, files and FIFOs at the board's paths, which board::path maps to this machine.
 * Each maker first has clear_place free the path, except that a FIFO already there stays, and
 * passes its system calls' outcome to require, which turns a failure into an exception.
 */
#include "board_files.h"

#include "board/files.h"
#include "board/net.h"
#include "board/paths.h"

#include <sys/stat.h>

#include <filesystem>

namespace sim {

void require(bool succeeded, std::string_view name) {
    if (succeeded)
        return;
    // errno is saved first, because building the path below may change it.
    const int error = errno;
    throw std::system_error(error, std::generic_category(), board::path(name));
}

std::string clear_place(std::string_view name) {
    // The machine's own devices and its /sbin/reboot must never be replaced.
    if (std::filesystem::weakly_canonical(board::path("/")) == "/")
        throw std::system_error(EPERM, std::generic_category(),
                                "BOARD_ROOT must name a folder for the board");
    const std::filesystem::path file = board::path(name);
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::remove(file);
    return file;
}

board::unique_fd bind_socket(std::string_view name, int type) {
    // bind fails on a path that exists, even when no process uses that socket any more.
    clear_place(name);
    board::unique_fd fd = board::open_socket(AF_UNIX, type);
    require(fd && board::bind_to_path(fd.get(), name) == 0, name);
    return fd;
}

void install_file(std::string_view name, std::string_view content, mode_t mode) {
    const std::string file = clear_place(name);
    // chmod sets the mode exactly, whatever the umask.
    require(board::write_file(name, content) == 0 && ::chmod(file.c_str(), mode) == 0, name);
}

void install_fifo(std::string_view name, mode_t mode) {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link to a FIFO is replaced.
    if (::lstat(board::path(name).c_str(), &status) == 0 && S_ISFIFO(status.st_mode))
        return;
    require(::mkfifo(clear_place(name).c_str(), mode) == 0, name);
}

} // namespace sim
