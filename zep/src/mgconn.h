#pragma once

#include "board/unique_fd.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// A stream connection to the media daemon, carrying packets that begin with their 16-bit length.

namespace zep {

// The whole agent waits while the daemon works, so no step of an exchange may take longer than this.
constexpr std::chrono::milliseconds MG_TIMEOUT{2000};

// `address` is a socket path ("unix:PATH", or any text with a '/') or "[tcp:]A.B.C.D[:PORT]". Connecting, and
// every later send and receive, fails after `timeout`.
board::unique_fd mg_connect(std::string_view address, std::chrono::milliseconds timeout = MG_TIMEOUT);

// The size of the payload, or -1.
int mgcli_send_packet(int fd, std::string_view payload);

// The next payload, whole. After a failure the connection is out of step and of no further use.
std::optional<std::string> mgcli_recv_packet(int fd);

} // namespace zep
