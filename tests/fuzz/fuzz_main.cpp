// libFuzzer's way to the target that "--target=NAME" names.

#include "fuzz.h"

#include "tests/support/scratch_board.h"

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

const test::fuzz_target* chosen = nullptr;

} // namespace

// Three things that would each take longer than the input itself: a quarantine much larger than what one
// input frees, waiting for the disk, and starting the board's gain programs from so large a process.

extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

extern "C" int fsync(int) {
    return 0;
}

extern "C" pid_t fork() noexcept {
    errno = EAGAIN;
    return -1;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (const char* argument : std::span(*argv, *argc))
        for (const test::fuzz_target& target : test::fuzz_targets)
            if (argument == std::string("--target=") + target.name)
                chosen = &target;
    if (!chosen) {
        std::fputs("Usage: fuzz --target=NAME [LIBFUZZER OPTION]... [FOLDER OR FILE]...\n", stderr);
        std::exit(2);
    }
    static const test::scratch_board between_inputs;
    std::atexit(test::forget_earlier_inputs);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        chosen->run({reinterpret_cast<const char*>(data), size});
    } catch (const std::exception& broken) {
        // Standard error may be closed, because the programs log there.
        __sanitizer_report_error_summary(broken.what());
        std::abort();
    }
    return 0;
}
