#pragma once

#include <cerrno>

namespace board {

// Repeats a system call that a signal interrupted: retry_on_eintr([&] { return ::read(fd, p, n); }).
template <class Call>
auto retry_on_eintr(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

} // namespace board
