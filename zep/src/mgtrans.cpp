#include "mgtrans.h"

#include "app.h"
#include "call_sdp.h"
#include "log.h"

#include "board/posix.h"
#include "board/text.h"

// The watch connection carries nothing. It is there to be closed when the daemon ends.

namespace zep {
namespace {

constexpr int reconnect_interval_ms = 1000;

// All lines use this name in turn. A connection outlives the loss of its name.
constexpr std::string_view watch_socket_path = "/tmp/.mg_cli0";

board::unique_fd create_mg_socket(std::string_view address) {
    const auto daemon = address.starts_with('/') ? board::sock_address::local(address) : std::nullopt;
    if (!daemon)
        return mg_connect(address);
    return connect_socket(create_local_socket(SOCK_STREAM, watch_socket_path), *daemon);
}

int mg_trans_send(ksock&, line&) {
    return 0;
}

int mg_trans_error(ksock& sock, line& ln) {
    LOG_TEXT(RED("restart mg...."));
    sock.fd.reset();
    ln.i_mg_fd = -1;
    line_connect_mg(ln);
    return 0;
}

int mg_trans_recv(ksock& sock, line& ln) {
    LOG_CHECKPOINT();
    const auto size =
        board::retry_on_eintr([&] { return ::recv(sock.fd.get(), gs_buffer.data(), gs_buffer.size(), 0); });
    return size > 0 ? 0 : mg_trans_error(sock, ln);
}

int make_client(line& ln) {
    ln.pst_mg_client.reset();
    ln.pst_mg_client = create_mgcli(ln.s_mg_address);
    if (!ln.pst_mg_client) {
        LOG_TEXT("mg client create error!");
        return -1;
    }
    if (line_media_init(ln) < 0) {
        LOG_TEXT("init error!");
        return -1;
    }
    return 0;
}

int line_connect_mg_timer(line& ln) {
    board::unique_fd watch = create_mg_socket(ln.s_mg_address);
    if (!watch) {
        LOG_TEXT("mg connect error!");
        return KTIMER_AGAIN;
    }
    if (make_client(ln) < 0)
        return KTIMER_AGAIN;
    ln.i_mg_fd = ksock_register(app_of(ln).st_ksock_list, std::move(watch), mg_trans_send, mg_trans_recv,
                                mg_trans_error, ln);
    return KTIMER_DONE;
}

} // namespace

void line_connect_mg(line& ln) {
    ktimer_restart(timers_of(ln), reconnect_interval_ms, line_connect_mg_timer, ln);
}

} // namespace zep
