#include "smsudps.h"

#include "fxo.h"
#include "fxo_utils.h"
#include "log.h"
#include "net_utils.h"
#include "sms.h"

#include "board/text.h"

#include <algorithm>

namespace ata {
namespace {

constexpr int first_port = 9991;
constexpr int registration_period_ms = 30000;
constexpr int job_lifetime_ms = 90000;
constexpr std::size_t max_request = 1499;

// A request after its keyword: the job, and the fields that follow the sendid.
struct job_request {
    int sendid = 0;
    std::optional<std::string_view> rest;
    const board::sock_address& source;
};

std::optional<std::string_view> next_field(std::optional<std::string_view> fields) {
    return fields ? board::cut(*fields, ' ').tail : std::nullopt;
}

std::string_view without_final(std::string_view text, char last) {
    return text.ends_with(last) ? text.substr(0, text.size() - 1) : text;
}

void send_text(const sms_udps& service, std::string_view text, const board::sock_address& destination) {
    if (board::send_to(service.sock.get(), text, destination) < 0)
        LOG_INFO("sendto:%m");
}

// Jobs

sms_job* find_job(sms_udps& service, int sendid) {
    const auto job = std::ranges::find(service.jobs, sendid, &sms_job::sendid);
    return job == service.jobs.end() ? nullptr : &*job;
}

bool heeds(const sms_job& job, const job_request& request) {
    return job.state == job_state::created || job.client_ip == request.source.ip();
}

bool is_under_way(const sms_job& job) {
    return job.state == job_state::queued || job.state == job_state::sending;
}

int current_telid(const sms_job& job) {
    return job.telids[job.telid_index].value_or(-1);
}

void sms_job_free(sms_udps& service, const sms_job& job) {
    service.jobs.remove_if([gone = &job](const sms_job& each) { return &each == gone; });
}

void create_job(sms_udps& service, int sendid, std::string_view text) {
    sms_job& job = service.jobs.emplace_back();
    job.sendid = sendid;
    job.data = service.coding == sms_coding::bit7 ? asciitobit7(text) : utf8toucs2(text);
    job.expiry_timer = board::create_timer(job_lifetime_ms, [&service, &job] { sms_job_free(service, job); });
    start_timer(job.expiry_timer);
}

// Sending

void finish_send(const sms_udps& service, sms_job& job, sms_result result) {
    job.state = result == SMS_SENT ? job_state::sent : job_state::failed;
    const std::string report = result == SMS_SENT ? strformat("OK %d %d \n", job.sendid, current_telid(job))
                                                  : strformat("ERROR %d %d errorstatus:%d\n", job.sendid,
                                                              current_telid(job), result);
    LOG_INFO("sock:%d ip:%s port:%d sendbuf:%s len:%d", service.sock.get(), job.requester.host(),
             job.requester.port(), report, report.size());
    send_text(service, report, job.requester);
}

void do_pdu_send(sms_udps& service, sms_job& job) {
    const auto pdupacket = job.data ? pdu_encode(*job.data, job.number) : std::nullopt;
    if (!pdupacket) {
        finish_send(service, job, SMS_FAILED);
        return;
    }
    job.state = job_state::sending;
    service.busy = true;
    service.cur_sendid = job.sendid;
    service.cur_telid = current_telid(job);
    send_pdupacket(*service.owner.gsm, *pdupacket, &service);
}

void start_next_send(sms_udps& service) {
    for (sms_job& job : service.jobs)
        if (!service.busy && job.state == job_state::queued)
            do_pdu_send(service, job);
}

void do_send_finish(sms_udps& service, sms_result result) {
    // The job may have ended meanwhile, and a new one may have taken its sendid and even its telid.
    sms_job* job = find_job(service, service.cur_sendid);
    if (!job)
        LOG_INFO("cannot get sendid:%d", service.cur_sendid);
    else if (job->state != job_state::sending)
        LOG_INFO("cannot get telid:%d", service.cur_telid);
    else
        finish_send(service, *job, result);
    service.busy = false;
    start_next_send(service);
}

// Requests. Each gives its reply, which may be empty. Clients rely on the blanks before the line feeds.

std::string wait_reply(const sms_job& job) {
    return strformat("WAIT %d %d \n", job.sendid, current_telid(job));
}

std::string on_msg(sms_udps& service, const job_request& request) {
    if (const sms_job* job = find_job(service, request.sendid)) {
        if (!heeds(*job, request))
            return {};
        if (is_under_way(*job))
            return wait_reply(*job);
        return strformat("%s %d\n", job->state == job_state::created ? "PASSWORD" : "SEND", job->sendid);
    }
    // The field before the text gives its length, which the datagram tells as well.
    const auto text = next_field(request.rest);
    if (!text)
        return {};
    if (service.jobs.size() >= service.max_jobs)
        return strformat("ERROR %d too_many_sends_in_server\n", request.sendid);
    create_job(service, request.sendid, without_final(*text, '\n'));
    return strformat("PASSWORD %d\n", request.sendid);
}

std::string on_password(sms_udps& service, const job_request& request) {
    if (!request.rest)
        return {};
    sms_job* job = find_job(service, request.sendid);
    // Naming a job keeps the older ones alive too.
    for (sms_job& each : service.jobs) {
        if (heeds(each, request))
            start_timer(each.expiry_timer);
        if (&each == job)
            break;
    }
    if (!job)
        return {};

    const std::string_view password = without_final(without_final(*request.rest, '\n'), '\r');
    if (job->state == job_state::created && password == service.password) {
        job->state = job_state::authorised;
        job->client_ip = request.source.ip();
    }
    if (job->state == job_state::authorised && heeds(*job, request))
        return strformat("SEND %d\n", job->sendid);
    return strformat("ERROR %d PASSWORD\n", job->sendid);
}

void queue_destination(sms_job& job, int telid, std::string_view number,
                       const board::sock_address& requester) {
    // The ring remembers only what was sent, so a failed destination gives up its slot.
    if (job.state != job_state::failed)
        job.telid_index = (job.telid_index + 1) % job.telids.size();
    job.telids[job.telid_index] = telid;
    job.number = without_final(board::cut(number, '\n').head, '\r');
    job.requester = requester;
    job.state = job_state::queued;
}

std::string on_send(sms_udps& service, const job_request& request) {
    sms_job* job = find_job(service, request.sendid);
    if (!job || job->state == job_state::created || !heeds(*job, request))
        return strformat("ERROR %d SENDID\n", request.sendid);
    start_timer(job->expiry_timer);
    if (!request.rest)
        return {};

    const int telid = board::to_int(*request.rest);
    if (job->telids[job->telid_index] == telid) {
        if (is_under_way(*job))
            return wait_reply(*job);
        return strformat("%s %d %d \n", job->state == job_state::sent ? "OK" : "ERROR", job->sendid, telid);
    }
    if (std::find(job->telids.begin(), job->telids.end(), telid) != job->telids.end())
        return strformat("OK %d %d\n", job->sendid, telid);

    const auto number = next_field(request.rest);
    if (!number || is_under_way(*job))
        return {};
    queue_destination(*job, telid, *number, request.source);
    return wait_reply(*job);
}

std::string on_done(sms_udps& service, const job_request& request) {
    const sms_job* job = find_job(service, request.sendid);
    if (!job || !heeds(*job, request))
        return {};
    sms_job_free(service, *job);
    return strformat("DONE %d\n", request.sendid);
}

constexpr struct {
    std::string_view keyword;
    std::string (*handler)(sms_udps&, const job_request&);
} requests[] = {{"DONE", on_done}, {"SEND", on_send}, {"PASSWORD", on_password}, {"MSG", on_msg}};

void sms_udps_callback(sms_udps& service) {
    std::array<char, max_request> buffer;
    board::sock_address source;
    const ssize_t size = board::receive_from(service.sock.get(), buffer.data(), buffer.size(), source);
    if (size < 0)
        LOG_INFO("recvfrom:%m");
    else
        sms_udps_request(service, {buffer.data(), static_cast<std::size_t>(size)}, source);
}

// No answer is expected.
void sms_register(sms_udps& service) {
    board::send_to(
        service.sock.get(),
        strformat("req:%d;id:%.64s;pass:%.64s;", service.req_counter++, service.client_id, service.password),
        service.server);
}

board::unique_fd open_service_socket(std::uint16_t port) {
    board::unique_fd sock = board::open_socket(AF_INET, SOCK_DGRAM);
    if (!sock) {
        LOG_INFO("socket create error:%m");
        return {};
    }
    if (board::bind_to_port(sock.get(), port) < 0) {
        LOG_INFO("bind:%m");
        return {};
    }
    board::write_console(STDOUT_FILENO, strformat("sock:%d\n", sock.get()));
    return sock;
}

} // namespace

std::unique_ptr<sms_udps> sms_init(fxo_channel& channel) {
    const std::string server = setting("SMS_SERVER");
    const std::string port = setting("SMS_PORT");
    const std::string client_id = setting("SMS_CLI_ID");
    const std::string password = setting("SMS_CLI_PASSWD");
    if (setting("SMS_SENDER") != "1" || server.empty() || port.empty() || client_id.empty() ||
        password.empty())
        return nullptr;

    // A server that is no address gets no registrations, but clients are served all the same.
    const in_addr_t server_ip = board::parse_ipv4(server).value_or(INADDR_NONE);
    return sms_cli_init(channel, {.local_port = static_cast<std::uint16_t>(first_port + channel.id),
                                  .server = board::sock_address::ipv4(server_ip, board::to_int(port)),
                                  .client_id = client_id,
                                  .password = password});
}

std::unique_ptr<sms_udps> sms_cli_init(fxo_channel& channel, const sms_udps_settings& settings) {
    board::unique_fd sock = open_service_socket(settings.local_port);
    if (!sock)
        return nullptr;
    if (settings.server.ip() == INADDR_ANY) {
        LOG_SYS_ERROR();
        return nullptr;
    }

    auto owned = std::make_unique<sms_udps>(sms_udps{settings, channel, std::move(sock)});
    sms_udps& service = *owned;
    service.reg_timer = board::create_timer(registration_period_ms, [&service] { sms_register(service); });
    start_timer(service.reg_timer, board::TIMER_REPEAT);
    sms_register(service);
    service.watch = board::register_sock(service.sock.get(), [&service](int) { sms_udps_callback(service); });
    return owned;
}

void sms_udps_request(sms_udps& service, std::string_view request, const board::sock_address& source) {
    request = board::cut(request, '\0').head;
    const auto* row =
        std::ranges::find_if(requests, [&](const auto& each) { return request.starts_with(each.keyword); });
    const auto fields = next_field(request);
    if (row == std::end(requests) || !fields)
        return;

    const std::string reply = row->handler(service, {board::to_int(*fields), next_field(fields), source});
    if (!reply.empty())
        send_text(service, reply, source);
    // Only now, so that a send that is refused at once is reported after its "WAIT".
    start_next_send(service);
}

int report_sms_sending_state(sms_udps* service, sms_result result) {
    if (!service || !service->busy)
        return -1;
    do_send_finish(*service, result);
    return 0;
}

} // namespace ata
