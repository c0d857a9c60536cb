#include "syscfg.h"

#include "files.h"
#include "format.h"
#include "paths.h"
#include "posix.h"
#include "text.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>

// One file per key. A value is replaced by renaming a finished draft over it, so readers need no lock.

namespace board {
namespace {

constexpr std::string_view store_folder = "/etc/syscfg";

// Writers take turns at one draft, so those that are killed leave no growing litter.
constexpr const char* draft_name = ".draft";

bool stands_for_itself(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@' ||
           c == '-';
}

// Every other character is written as %XX: no key can name another folder, or the draft.
std::string file_name_of(std::string_view key) {
    std::string name;
    for (const char c : key) {
        if (stands_for_itself(c))
            name += c;
        else
            name += strformat("%%%02X", static_cast<unsigned char>(c));
    }
    return name;
}

std::string key_of(std::string_view file_name) {
    std::string key;
    for (std::size_t i = 0; i < file_name.size(); ++i) {
        if (file_name[i] == '%') {
            key += static_cast<char>(to_int(file_name.substr(i + 1, 2), 16));
            i += 2;
        } else {
            key += file_name[i];
        }
    }
    return key;
}

bool is_storable(std::string_view key) {
    return !key.empty() && file_name_of(key).size() <= NAME_MAX;
}

int sync_folder(const std::string& folder) {
    const unique_fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd ? ::fsync(fd.get()) : -1;
}

void create_store() {
    ::mkdir(path("/").c_str(), 0755);
    ::mkdir(path("/etc").c_str(), 0755);
    if (::mkdir(path(store_folder).c_str(), 0700) == 0)
        sync_folder(path("/etc"));
}

// The store's folder, which no other writer has until the descriptor is closed.
unique_fd lock_store() {
    create_store();
    unique_fd folder(::open(path(store_folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder && retry_on_eintr([&] { return ::flock(folder.get(), LOCK_EX); }) < 0)
        return {};
    return folder;
}

int write_draft(int folder, std::string_view value) {
    const unique_fd draft(::openat(folder, draft_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    return draft && write_all(draft.get(), value) == 0 ? ::fsync(draft.get()) : -1;
}

bool is_plain_word(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == ' ' || is_control(c); });
}

} // namespace

std::optional<std::string> getsyscfg(std::string_view key) {
    return read_file(strformat("%s/%s", store_folder, file_name_of(key)));
}

int setsyscfg(std::string_view key, std::string_view value) {
    if (!is_storable(key)) {
        errno = EINVAL;
        return -1;
    }
    if (getsyscfg(key) == value)
        return 0; // spares the flash
    const unique_fd folder = lock_store();
    if (!folder || write_draft(folder.get(), value) < 0 ||
        ::renameat(folder.get(), draft_name, folder.get(), file_name_of(key).c_str()) < 0)
        return -1;
    return ::fsync(folder.get());
}

int unsetsyscfg(std::string_view key) {
    if (!is_storable(key))
        return 0;
    const unique_fd folder = lock_store();
    if (!folder)
        return -1;
    if (::unlinkat(folder.get(), file_name_of(key).c_str(), 0) < 0)
        return errno == ENOENT ? 0 : -1;
    return ::fsync(folder.get());
}

std::vector<std::string> syscfg_keys() {
    std::vector<std::string> keys = list_folder(path(store_folder));
    std::transform(keys.begin(), keys.end(), keys.begin(), key_of);
    std::sort(keys.begin(), keys.end());
    return keys;
}

int syscfg_reset() {
    settings_file defaults = parse_settings(read_file(syscfg_defaults_file).value_or(""));
    if (defaults.bad_line != 0) {
        errno = EINVAL;
        return -1;
    }
    std::erase_if(defaults.values, [](const auto& setting) { return setting.first.starts_with('@'); });
    int result = syscfg_load(defaults);
    for (const std::string& key : syscfg_keys())
        if (!key.starts_with('@') && !defaults.values.contains(key) && unsetsyscfg(key) < 0)
            result = -1;
    return result;
}

settings_file parse_settings(std::string_view text) {
    settings_file settings;
    for (int number = 1; !text.empty(); ++number) {
        const auto [whole_line, rest] = cut(text, '\n');
        text = rest.value_or("");
        const std::string_view line = trim(whole_line);
        if (line.empty() || line.starts_with('#'))
            continue;
        const auto [name, value] = cut(line, '=');
        const std::string key(trim(name));
        if (!value || !is_storable(key) || !is_plain_word(key))
            return {.bad_line = number};
        settings.values[key] = trim(*value);
    }
    return settings;
}

int syscfg_load(const settings_file& settings) {
    for (const auto& [key, value] : settings.values)
        if (setsyscfg(key, value) < 0)
            return -1;
    return 0;
}

} // namespace board
