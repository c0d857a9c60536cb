#pragma once

#include "board/debug_log.h"
#include "board/format.h"

// The controller's diagnostics. Never log a password, nor a key that belongs to one.

#define LOG_AT(level, ...)                                                                                   \
    ::board::__debug_log(level, __func__, __FILE__, __LINE__, ::board::strformat(__VA_ARGS__))

// After a failed system call.
#define LOG_SYS_ERROR() LOG_AT(::board::LEVEL_SYS_ERROR, "SYS ERROR: %m")
#define LOG_FAILED() LOG_AT(::board::LEVEL_FAILED, "FAILED")
#define LOG_CHECK_POINT() LOG_AT(::board::LEVEL_CHECK_POINT, "CHECK POINT")
// Everything else: a strformat format and its arguments.
#define LOG_INFO(...) LOG_AT(::board::LEVEL_INFO, __VA_ARGS__)

// The result of a system call as 0 or -1, a failure being logged.
#define CHECKED(call) ((call) < 0 ? (LOG_SYS_ERROR(), -1) : 0)

namespace ata {

using board::strformat;

} // namespace ata
