#pragma once

#include "sms_text.h"

#include "board/event_loop.h"
#include "board/net.h"
#include "board/unique_fd.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The UDP service through which an SMS platform sends messages with a channel's module. A client hands over
// a text ("MSG"), gives the password ("PASSWORD"), names one destination after another ("SEND") and ends
// the job ("DONE").

namespace ata {

struct fxo_channel;

// The "errorstatus" of the protocol.
enum sms_result { SMS_SENT = 0, SMS_FAILED = 1 };

enum class job_state { created, authorised, queued, sending, sent, failed };

// One text of a client, known by its `sendid`. Each of its destinations is known by a telid.
struct sms_job {
    board::timer expiry_timer;
    int sendid = 0;
    std::optional<user_data> data; // none for a text that is not UTF-8: all its sends fail
    job_state state = job_state::created;
    in_addr_t client_ip = 0;       // gave the password; from then on the job heeds nobody else
    board::sock_address requester; // where outcomes are reported
    std::string number;
    std::array<std::optional<int>, 10> telids; // a ring: the current destination and those sent before it
    std::size_t telid_index = 0;
};

struct sms_udps_settings {
    std::uint16_t local_port = 0;
    std::size_t max_jobs = 50;
    board::sock_address server;
    std::string client_id;
    std::string password;
    sms_coding coding = sms_coding::ucs2;
};

struct sms_udps : sms_udps_settings {
    fxo_channel& owner;
    board::unique_fd sock;
    board::sock_watch watch;
    board::timer reg_timer;
    int req_counter = 1;
    std::list<sms_job> jobs; // oldest first
    // While busy, the module has a message of the service: that of this job and destination.
    bool busy = false;
    int cur_sendid = -1;
    int cur_telid = -1;
};

// The service of a channel that has a module; null when the store does not enable it or it cannot be made.
std::unique_ptr<sms_udps> sms_init(fxo_channel& channel);
std::unique_ptr<sms_udps> sms_cli_init(fxo_channel& channel, const sms_udps_settings& settings);

// Acts on one datagram and answers it.
void sms_udps_request(sms_udps& service, std::string_view request, const board::sock_address& source);

// The outcome of the message that the service gave to the module. -1 without a service or such a message.
int report_sms_sending_state(sms_udps* service, sms_result result);

} // namespace ata
