/*
 * Reads, lists and writes files through owners that close them on every way out. The functions for
 * files of the board translate the name with path() and leave the work to read_host_file and
 * write_all, which repeat their system call until all has passed or one fails.
 */
#include "files.h"

#include "paths.h"
#include "posix.h"
#include "unique_fd.h"

#include <dirent.h>
#include <fcntl.h>

#include <memory>

namespace board {

std::optional<std::string> read_host_file(const std::string& file) {
    const unique_fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::string content;
    char piece[4096];
    for (;;) {
        const ssize_t size = retry_on_eintr([&] { return ::read(fd.get(), piece, sizeof piece); });
        // An error midway discards what was read, so a caller never takes a part for the whole.
        if (size < 0)
            return std::nullopt;
        // The end of the file. An empty file gives an empty string, not none.
        if (size == 0)
            return content;
        content.append(piece, size);
    }
}

std::vector<std::string> list_folder(const std::string& folder) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    // A folder that cannot be opened gives an empty list.
    while (const dirent* entry = listing ? ::readdir(listing.get()) : nullptr)
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    return names;
}

int write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = retry_on_eintr([&] { return ::write(fd, data.data(), data.size()); });
        if (written < 0)
            return -1;
        // write may take only a part: if it accepts 4 of 10 bytes, the next call starts at the
        // fifth.
        data.remove_prefix(written);
    }
    return 0;
}

std::optional<std::string> read_file(std::string_view name) {
    return read_host_file(path(name));
}

int write_file(std::string_view name, std::string_view content) {
    const unique_fd file(::open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    return file ? write_all(file.get(), content) : -1;
}

} // namespace board
