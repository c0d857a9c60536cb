#pragma once

#include "datalist.h"

#include "board/event_loop.h"

#include <optional>
#include <string>
#include <string_view>

// Every AT command of a channel waits here. One is written at a time, with a pause after it, and none
// while the module owes the result of an SMS.

namespace ata {

struct gsm_module;
struct sms_udps;

constexpr int DEFAULT_PAUSE_MS = 1000;

// What goes with the data of one SMS through all its attempts.
struct sms_send {
    int cmgs_length = 0;             // of the TPDU, as "AT+CMGS" announces it
    int sms_retries = 3;             // attempts left, this one included
    sms_udps* sms_service = nullptr; // who is told the outcome, if anybody
};

struct gsm_cmd {
    std::string text; // without the line end
    int pause_ms = DEFAULT_PAUSE_MS;
    // Set on the data of an SMS, which directly follows its "AT+CMGS".
    std::optional<sms_send> expect;
};

// The part of a module that writes commands and follows their replies.
struct gsm_queue {
    datalist<gsm_cmd> queue;
    board::timer pacing_timer;
    board::timer reply_timer;
    bool awaited = false;               // an "AT+CMGS" was written and has no result yet
    bool echo_seen = false;             // results before its echo belong to earlier commands
    std::optional<gsm_cmd> awaited_cmd; // its data, once that was written too
};

void gsm_queue_init(gsm_module& module);

// A negative pause means the default. Always 0.
int gsm_push_command(gsm_module& module, std::string_view text, int pause_ms = DEFAULT_PAUSE_MS);
// For what is repeated until it has an effect, so that it cannot pile up: nothing when the same text waits.
void gsm_repeat_command(gsm_module& module, std::string_view text, int pause_ms = DEFAULT_PAUSE_MS);
// Queues "AT+CMGS" and after it the data, whose result holds up the queue.
void gsm_push_command2(gsm_module& module, std::string_view data, int pause_ms, const sms_send& expect);

// Keys and messages come from outside, perhaps faster than a module takes them. While this holds they are
// refused.
bool gsm_queue_is_full(const gsm_module& module);

// Takes a line of the module that may be the echo or the result of "AT+CMGS".
void gsm_track_reply(gsm_module& module, std::string_view line);

} // namespace ata
