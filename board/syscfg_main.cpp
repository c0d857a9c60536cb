// syscfg: the configuration store from the command line.

#include "files.h"
#include "format.h"
#include "syscfg.h"
#include "text.h"

#include <unistd.h>

#include <span>

namespace board {
namespace {

using arguments = std::span<char* const>;

enum exit_status { SUCCESS = 0, FAILURE = 1, WRONG_USE = 2 };

constexpr std::string_view usage = R"(Usage: syscfg COMMAND
Reads and changes the configuration store of the board (the one beneath BOARD_ROOT, when that is set).

  get KEY          print the value; status 1 when the key is not set
  set KEY VALUE    store a value
  unset KEY        remove a key
  list             print every KEY=VALUE, passwords and keys masked
  load FILE        store the KEY=VALUE lines of a file ('#' begins a comment line); none if a line is bad
  reset            restore the factory defaults, keeping the '@' values
  --help           print this text
)";

exit_status complain(std::string_view text) {
    write_all(STDERR_FILENO, strformat("syscfg: %s\n", text));
    return FAILURE;
}

exit_status print(std::string_view text) {
    return write_all(STDOUT_FILENO, text) == 0 ? SUCCESS : complain(strformat("cannot print: %m"));
}

exit_status report_change(int result) {
    return result == 0 ? SUCCESS : complain(strformat("cannot change the store: %m"));
}

// Not GSM1_PW, which is a power pin, nor POUND_KEY_AS_DIGIT.
bool is_secret(std::string_view key) {
    const std::string name = to_upper(key);
    return name.find("PASSW") != std::string::npos || name.ends_with("_KEY");
}

// Keeps a value on its line, and off the terminal's controls.
std::string printable(std::string_view text) {
    std::string shown;
    for (const char c : text)
        shown += is_control(c) ? strformat("\\x%02x", c) : std::string(1, c);
    return shown;
}

exit_status get(arguments words) {
    const auto value = getsyscfg(words[0]);
    return value ? print(*value + '\n') : FAILURE;
}

exit_status set(arguments words) {
    return report_change(setsyscfg(words[0], words[1]));
}

exit_status unset(arguments words) {
    return report_change(unsetsyscfg(words[0]));
}

exit_status list(arguments) {
    std::string listing;
    for (const std::string& key : syscfg_keys())
        if (const auto value = getsyscfg(key))
            listing +=
                printable(key + '=' + (is_secret(key) && !value->empty() ? "********" : *value)) + '\n';
    return print(listing);
}

// The file is the user's own, not one of the board.
exit_status load(arguments words) {
    const auto text = read_host_file(words[0]);
    if (!text)
        return complain(strformat("%s: %m", words[0]));
    const settings_file settings = parse_settings(*text);
    if (settings.bad_line != 0)
        return complain(strformat("%s: line %d is not KEY=VALUE", words[0], settings.bad_line));
    return report_change(syscfg_load(settings));
}

exit_status reset(arguments) {
    return report_change(syscfg_reset());
}

exit_status help(arguments) {
    return print(usage);
}

struct command {
    std::string_view name;
    std::size_t argument_count;
    exit_status (*run)(arguments);
};

constexpr command commands[] = {
    {"get", 1, get},   {"set", 2, set},     {"unset", 1, unset}, {"list", 0, list},
    {"load", 1, load}, {"reset", 0, reset}, {"--help", 0, help},
};

exit_status run(arguments words) {
    for (const command& candidate : commands)
        if (words.size() == candidate.argument_count + 1 && words[0] == candidate.name)
            return candidate.run(words.subspan(1));
    write_all(STDERR_FILENO, usage);
    return WRONG_USE;
}

} // namespace
} // namespace board

int main(int argc, char** argv) {
    return board::run({argv + 1, argv + argc});
}
