#include "uitrans.h"

#include "app.h"
#include "log.h"

#include "board/posix.h"
#include "board/text.h"

#include <fcntl.h>

namespace zep {
namespace {

// How soon a channel whose socket was full is tried again.
constexpr int stall_ms = 20;

// Empty for a link over UDP, whose socket is connected.
board::sock_address channel_address(const line& ln) {
    const std::string path = ln.s_ui_path.value_or("");
    return parse_sockaddr_in(path) ? board::sock_address()
                                   : board::sock_address::local(path).value_or(board::sock_address());
}

board::unique_fd create_ui_socket(std::string_view address, std::string_view own_path) {
    if (const auto remote = parse_sockaddr_in(address))
        return connect_socket(create_socket(AF_INET, SOCK_DGRAM), *remote);
    return create_local_socket(SOCK_DGRAM, own_path);
}

// Unlike every other text, these have no zero byte.
void send_start_up_text(int fd, const board::sock_address& channel) {
    if (speaks(UI_DIALECT_DEFAULT))
        board::send_to(fd, "RSIP", channel);
    else if (speaks(UI_DIALECT_CCP))
        board::send_to(fd, "STATE CCP/1.0\nphone-state: START-IN-PROGRESS\n", channel);
}

int end_stall(line& ln) {
    if (ksock* sock = ksock_find(app_of(ln).st_ksock_list, ln.i_ui_fd))
        sock->stalled = false;
    return KTIMER_DONE;
}

// A channel that does not read keeps its texts waiting, but not the agent.
int ui_trans_send(ksock& sock, line& ln) {
    const send_buf& text = *klist_first(sock.send_bufs);
    const bool sent = board::send_to(sock.fd.get(), text.data, text.addr) >= 0;
    if (!sent && errno == EAGAIN) {
        sock.stalled = true;
        ktimer_restart(timers_of(ln), stall_ms, end_stall, ln);
        return 0;
    }
    if (!sent)
        LOG_VALUES("send error:%m");
    else if (speaks(UI_DIALECT_CCP))
        LOG_VALUES("send msg to ui socket=%d addr:%s\n%s\n", ln.i_ui_fd, ln.s_ui_path, text.data.c_str());
    else
        LOG_VALUES("send msg:%s to ui socket=%d addr:%s", text.data.c_str(), ln.i_ui_fd, ln.s_ui_path);
    klist_pop(sock.send_bufs);
    return sent ? 0 : -1;
}

int ui_trans_recv(ksock& sock, line& ln) {
    board::sock_address source;
    const auto size = board::receive_from(sock.fd.get(), gs_buffer.data(), gs_buffer.size(), source);
    if (size < 0)
        return -1;
    const std::string text(board::cut(std::string_view(gs_buffer.data(), size), '\0').head);
    LOG_VALUES("receive %d bytes from UI socket=%d addr=%s: %s", size, ln.i_ui_fd, ln.s_ui_path, text);
    ui_decode(ln, text);
    return 0;
}

// A link over UDP reports a channel that is not there, and goes on doing so until the error is fetched.
int ui_trans_error(ksock& sock, line&) {
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(sock.fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
}

int console_recv(ksock& sock, line& ln) {
    std::string& input = ln.s_console_input;
    const auto size = board::retry_on_eintr(
        [&] { return ::read(sock.fd.get(), gs_buffer.data(), gs_buffer.size() - input.size()); });
    if (size < 0 && errno == EAGAIN)
        return 0;
    if (size > 0) {
        input.append(gs_buffer.data(), size);
    } else {
        // The input has ended, and would be readable for ever.
        sock.fd.reset();
        ln.i_ui_fd = -1;
    }
    for (std::size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1))
        ui_decode(ln, std::string_view(input).substr(0, end + 1));
    if (size <= 0 || input.size() == gs_buffer.size())
        ui_decode(ln, std::exchange(input, {}));
    return 0;
}

} // namespace

int line_connect_ui(line& ln) {
    board::unique_fd fd = ln.s_ui_path ? create_ui_socket(*ln.s_ui_path, ln.s_ui_client_path)
                                       : board::unique_fd(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!fd) {
        LOG_TEXT("socket create error!");
        return -1;
    }
    ksock_list& registry = app_of(ln).st_ksock_list;
    if (!ln.s_ui_path) {
        ln.i_ui_fd = ksock_register(registry, std::move(fd), ui_trans_send, console_recv, console_recv, ln);
        return 0;
    }
    send_start_up_text(fd.get(), channel_address(ln));
    ln.i_ui_fd = ksock_register(registry, std::move(fd), ui_trans_send, ui_trans_recv, ui_trans_error, ln);
    return 0;
}

// The channel takes what follows a line feed for another command, and many texts quote the network.
void line_ui_cmd(line& ln, std::string_view text) {
    const bool may_have_lines = speaks(UI_DIALECT_CCP) || text.starts_with("MSG");
    const std::string checked = may_have_lines ? std::string(text) : board::without_controls(text);
    if (ln.s_ui_path)
        ksock_sendto(app_of(ln).st_ksock_list, ln.i_ui_fd, checked + '\0', channel_address(ln));
    else
        print("\033[1;36m%s\n\033[m", checked);
}

} // namespace zep
