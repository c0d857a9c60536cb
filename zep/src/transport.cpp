#include "transport.h"

#include "app.h"
#include "log.h"
#include "phone_net.h"
#include "phone_search.h"
#include "sip_cipher.h"
#include "sipmsg.h"

#include "zep/sip_stack/parser.h"
#include "zep/sip_stack/serializer.h"

#include "board/posix.h"

#include <regex.h>

namespace zep {

const char* const gs_spam_pattern =
    "486 *[Dd][Oo] *[Nn][Oo][Tt] *[Dd][Ii][Ss][Tt][Uu][Rr][Bb].*[Uu][Ss][Ee][Rr]-[Aa][Gg][Ee][Nn][Tt].*"
    "RTC/1.2.*[Ss][Ee][Rr][Vv][Ee][Rr].*SJLabs-SJPhone/1.0|"
    "[Cc][Aa][Nn][Cc][Ee][Ll].*[Uu][Ss][Ee][Rr]-[Aa][Gg][Ee][Nn][Tt].*"
    "RTC/1.2.*[Ss][Ee][Rr][Vv][Ee][Rr].*SJLabs-SJPhone/1.0|"
    "[Bb][Yy][Ee].*[Uu][Ss][Ee][Rr]-[Aa][Gg][Ee][Nn][Tt].*RTC/1.2";

namespace {

constexpr int stun_refresh_ms = 30'000;

class spam_matcher {
public:
    // Anchored, the search passes over each line once, instead of once for every "bye" in it.
    spam_matcher()
        : compiled_(regcomp(&regex_, strformat("^.*(%s)", gs_spam_pattern).c_str(),
                            REG_EXTENDED | REG_NEWLINE | REG_NOSUB) == 0) {
        if (!compiled_)
            LOG_TEXT("compile spam pattern error");
    }
    spam_matcher(const spam_matcher&) = delete;
    spam_matcher& operator=(const spam_matcher&) = delete;
    ~spam_matcher() {
        if (compiled_)
            regfree(&regex_);
    }

    bool matches(const std::string& text) const {
        return compiled_ && regexec(&regex_, text.c_str(), 0, nullptr, 0) == 0;
    }

private:
    regex_t regex_{};
    bool compiled_;
};

std::optional<std::string> get_vos_passwd_by_id(const phone& ph, std::string_view id) {
    if (const alias* account = get_alias_by_dial_digits(ph, id))
        return get_contact_by_dial_digits(*account, id)->s_password;
    LOG_TEXT("no group matched!");
    return std::nullopt;
}

vos_passwd_lookup passwords_of(const phone& ph) {
    return [&ph](std::string_view id) { return get_vos_passwd_by_id(ph, id); };
}

relay* relay_of(const ksock& sock, const phone& ph) {
    return sock.fd.get() == ph.i_sock ? ph.pst_relay.get() : nullptr;
}

// Runs a relay operation so that it fails like a system call.
template <class Operation>
ssize_t through(relay& handle, Operation operation) {
    return board::retry_on_eintr([&] {
        const ssize_t result = operation();
        if (result < 0)
            errno = relay_get_last_error(handle);
        return result;
    });
}

ssize_t send_datagram(const ksock& sock, const phone& ph, send_buf& datagram) {
    if (relay* handle = relay_of(sock, ph))
        return through(*handle, [&] { return relay_sendto(*handle, datagram.data, 0, datagram.addr); });
    datagram.data = encipher_datagram(std::move(datagram.data), passwords_of(ph));
    return board::send_to(sock.fd.get(), datagram.data, datagram.addr);
}

ssize_t receive_datagram(const ksock& sock, const phone& ph, board::sock_address& source) {
    if (relay* handle = relay_of(sock, ph))
        return through(*handle, [&] { return relay_recvfrom(*handle, gs_buffer, 0, source); });
    return board::receive_from(sock.fd.get(), gs_buffer.data(), gs_buffer.size(), source);
}

void take_sip(app& agent, std::string_view datagram) {
    message_ptr message = osip_message_parse(datagram);
    if (!message || !has_mandatory_headers(*message))
        return;
    LOG_VALUES("Receive a Message:\n%s", osip_message_to_str(*message));
    if (transport_resend_filter(agent, *message))
        LOG_TEXT("resend message filtered!");
    else if (transport_rerecv_filter(agent, *message))
        LOG_TEXT("rerecv message filtered!");
    else
        agent.st_phone.pst_osip.receive(std::move(message));
}

// What has waited for our public address.
void start_behind_nat(phone& ph) {
    ktimer_restart(timers_of(ph), stun_refresh_ms, phone_stun, ph);
    for (const auto step : {group_subscriber, group_connect_mg, group_register})
        if (step != group_subscriber || ph.i_mwi)
            for (group& grp : ph.st_groups)
                step(grp);
    ph.g_stun_ok = true;
}

} // namespace

int transport_send(ksock& sock, app& agent) {
    const auto datagram = klist_pop(sock.send_bufs);
    if (!datagram)
        return 0;
    if (send_datagram(sock, agent.st_phone, *datagram) < 0) {
        if (errno == EAGAIN)
            return 0;
        LOG_VALUES("send error:%m");
        return -1;
    }
    if (!options.gi_is_stun)
        phone_keepalive(agent.st_phone);
    return 0;
}

int transport_recv(ksock& sock, app& agent) {
    phone& ph = agent.st_phone;
    board::sock_address source;
    const ssize_t size = receive_datagram(sock, ph, source);
    if (size < 0) {
        if (errno == EAGAIN)
            return 0;
        LOG_VALUES("recv error:%m");
        return -1;
    }
    agent.s_last_source = source;
    LOG_VALUES("recv %d bytes from:%s", size, source.text());

    const auto datagram = decipher_datagram(std::string(gs_buffer.data(), size), passwords_of(ph));
    if (!datagram)
        return -1;
    if (transport_spam_filter(*datagram)) {
        LOG_TEXT("message filtered by spam filter!");
        return 0;
    }
    phone_keepalive(ph);
    if (transport_stun_filter(agent, *datagram) == 0)
        LOG_TEXT("recv stun msg filtered!");
    else
        take_sip(agent, *datagram);
    return 0;
}

int transport_error(ksock&, app&) {
    return 0;
}

int msg_send(app& agent, std::string_view datagram, const sip_destination& destination) {
    const auto& [host, port] = destination;
    const int fd = agent.st_phone.i_sock;
    const auto ip = board::parse_ipv4(host);
    if (!ip)
        return ksock_dns_sendto(agent.st_ksock_list, fd, datagram, host, port, agent.st_resolver);
    LOG_VALUES("%s:%d", host, port);
    return ksock_sendto(agent.st_ksock_list, fd, datagram, board::sock_address::ipv4(*ip, port));
}

int transport_stun_filter(app& agent, std::string_view datagram) {
    phone& ph = agent.st_phone;
    const auto mapped = ph.s_stun_server.empty() ? std::nullopt : ph.st_stun.mapped_address(datagram);
    if (!mapped) {
        LOG_CHECKPOINT();
        return -1;
    }
    ph.i_local_port = mapped->port();
    ph.s_advertised_address = mapped->port() == sip_default_port ? mapped->host() : mapped->text();
    LOG_VALUES("NAT IP:%s:%d", ph.s_advertised_address, ph.i_local_port);
    LOG_CHECKPOINT();
    if (!ph.g_stun_ok)
        start_behind_nat(ph);
    return 0;
}

bool transport_spam_filter(const std::string& datagram) {
    LOG_CHECKPOINT();
    if (!options.gi_spam_filter) {
        LOG_TEXT("no need to check spam!");
        return false;
    }
    static const spam_matcher gt_regex;
    if (!gt_regex.matches(datagram))
        return false;
    LOG_TEXT("msg match spam pattern!");
    return true;
}

} // namespace zep
