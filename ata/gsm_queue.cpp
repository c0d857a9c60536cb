#include "gsm_queue.h"

#include "console.h"
#include "gsm.h"
#include "log.h"
#include "smsudps.h"

#include "board/text.h"

#include <algorithm>

namespace ata {
namespace {

constexpr int reply_timeout_ms = 10000;
constexpr int prompt_pause_ms = 500;
constexpr int resend_pause_ms = 10;
constexpr std::size_t full_queue = 256;

// Ends the wait and gives the SMS that it was about.
gsm_cmd end_wait(gsm_module& module) {
    stop_timer(module.reply_timer);
    module.awaited = false;
    module.echo_seen = false;
    // When "AT+CMGS" itself was refused, the data still heads the queue. It must not go out as a command.
    auto sms = module.awaited_cmd ? std::exchange(module.awaited_cmd, {}) : datalist_remove(module.queue, 0);
    return std::move(sms).value_or(gsm_cmd{});
}

void report_outcome(const gsm_cmd& sms, sms_result result) {
    if (sms.expect)
        report_sms_sending_state(sms.expect->sms_service, result);
}

void resend_or_give_up(gsm_module& module, gsm_cmd sms) {
    if (sms.expect && --sms.expect->sms_retries > 0)
        gsm_push_command2(module, sms.text, resend_pause_ms, *sms.expect);
    else
        report_outcome(sms, SMS_FAILED);
}

void cmd_no_response(gsm_module& module) {
    report_outcome(end_wait(module), SMS_FAILED);
}

// Writes the oldest command, if any may be written; the pause that is due then.
int write_next_command(gsm_module& module) {
    auto command = module.awaited_cmd ? std::nullopt : datalist_remove(module.queue, 0);
    if (!command)
        return DEFAULT_PAUSE_MS;
    gsm_write(module.owner, command->text);

    const int pause_ms = command->pause_ms;
    if (command->expect) {
        module.awaited_cmd = std::move(command);
        start_timer(module.reply_timer);
    } else if (const gsm_cmd* next = datalist_first(module.queue); next && next->expect) {
        // Listen from now on: the echo usually comes before the data is written.
        module.awaited = true;
    }
    return pause_ms;
}

void gsm_send_cmd(gsm_module& module) {
    set_timer_interval(module.pacing_timer, write_next_command(module));
    start_timer(module.pacing_timer);
}

} // namespace

void gsm_queue_init(gsm_module& module) {
    module.pacing_timer = board::create_timer(DEFAULT_PAUSE_MS, [&module] { gsm_send_cmd(module); });
    module.reply_timer = board::create_timer(reply_timeout_ms, [&module] { cmd_no_response(module); });
    start_timer(module.pacing_timer);
}

int gsm_push_command(gsm_module& module, std::string_view text, int pause_ms) {
    datalist_append(module.queue, gsm_cmd{std::string(text), pause_ms < 0 ? DEFAULT_PAUSE_MS : pause_ms});
    return 0;
}

void gsm_repeat_command(gsm_module& module, std::string_view text, int pause_ms) {
    if (std::ranges::none_of(module.queue, [&](const gsm_cmd& waiting) { return waiting.text == text; }))
        gsm_push_command(module, text, pause_ms);
}

void gsm_push_command2(gsm_module& module, std::string_view data, int pause_ms, const sms_send& expect) {
    gsm_push_command(module, strformat("AT+CMGS=%d", expect.cmgs_length), prompt_pause_ms);
    datalist_append(module.queue, gsm_cmd{std::string(data), pause_ms, expect});
}

bool gsm_queue_is_full(const gsm_module& module) {
    return datalist_size(module.queue) >= full_queue;
}

void gsm_track_reply(gsm_module& module, std::string_view line) {
    if (!module.awaited)
        return;
    // The echo of a command that got no result has no line feed, so ours may follow it on the same line.
    if (!module.echo_seen)
        module.echo_seen = board::to_upper(line).find("AT+CMGS") != std::string::npos;
    else if (line.starts_with("ERROR"))
        resend_or_give_up(module, end_wait(module));
    else if (line.starts_with("OK") && module.awaited_cmd)
        report_outcome(end_wait(module), SMS_SENT);
}

} // namespace ata
