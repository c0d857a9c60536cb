#include "alias_requests.h"
#include "app.h"
#include "callback_account.h"
#include "ccp.h"
#include "log.h"
#include "phone_search.h"
#include "phone_trans.h"

#include "board/system.h"
#include "board/text.h"
#include "zep/sip_stack/message.h"

#include <ctime>

namespace zep {
namespace {

// RFC 3261 dropped it, but older registrars send it when the user has registered elsewhere.
constexpr int status_conflict = 409;

constexpr int challenge_pause_ms = 4000;
constexpr int quick_challenge_retries = 4;
constexpr int no_login_pause_ms = 120'000;
constexpr int refusal_pause_ms = 5000;
constexpr int refusals_per_report = 3;

// With the option "exp-mode", a registration this long is renewed earlier than halfway.
constexpr int long_expiry_seconds = 300;
constexpr int early_refresh_percent = 30;

bool is_backup_mode() {
    return (options.gi_backup_svr || options.gi_pmode == PMODE_LOGIN_WITH_BACKUP) && !options.gi_mul_svr;
}

// The front end lets its user log in, and so wants to hear why that fails.
bool has_login_dialog() {
    return options.gi_pmode == PMODE_LOGIN_WITH_BACKUP || options.gi_login_logout;
}

contact* identity_of(const phone& ph, const osip_transaction_t& transaction) {
    const alias* account = phone_search_alias_by_transaction(ph, transaction);
    return account ? klist_search(account->st_contacts, contact_transaction_cmp, &transaction) : nullptr;
}

void tell_first_line(const alias& account, line_event event) {
    line_change_state(*klist_first(account.parent.st_lines), event);
}

// True when this was the last identity that the account was waiting for.
bool finish_unregistering(contact& identity) {
    alias& account = identity.parent;
    identity.i_unregistering = false;
    if (klist_search(account.st_contacts, &contact::i_unregistering))
        return false;
    account.i_state = ACCOUNT_UNREGISTERED;
    alias_cancel_register_timers(account);
    return true;
}

// 200

void set_tz() {
    ::setenv("TZ", "GMT+0", 1);
    ::tzset();
}

void set_clock_from(const osip_message_t& answer) {
    const auto date = message_header(answer, "date");
    if (!date)
        return;
    set_tz();
    LOG_VALUES("date: %s", *date);
    std::tm fields{};
    if (!::strptime(std::string(*date).c_str(), "%a, %d %b %Y %H:%M:%S", &fields))
        return;
    if (const std::time_t time = std::mktime(&fields); time >= 0)
        board::set_wall_time(time);
}

// `ccp_state` says in the CCP dialect what `text` says in the default one.
void tell_channels(group& grp, std::string_view text, std::string_view ccp_state) {
    if (speaks(UI_DIALECT_DEFAULT))
        group_ui_cmd(grp, text);
    else if (speaks(UI_DIALECT_CCP))
        group_ui_cmd(grp, build_register_state(ccp_state));
}

void schedule_refresh(alias& account, int granted) {
    // A grant of 0 has bound nothing, and must not turn the account into a static one.
    if (granted > 0 && granted >= account.i_min_expires)
        account.real_expires = account.register_expires = granted;
    LOG_VALUES("register_expires=%d real_expires=%d", account.register_expires, account.real_expires);
    if (granted == 0)
        alias_register_after(account, register_retry_ms());
    else if (options.gi_exp_mode && account.real_expires >= long_expiry_seconds)
        alias_register_after(account, refresh_delay_ms(account.real_expires, early_refresh_percent));
    else
        alias_register_after(account, refresh_delay_ms(account.real_expires));
}

void stand_down_backups(const alias& account) {
    const auto& accounts = account.parent.st_aliases;
    for (alias* backup = klist_next(accounts, account); backup; backup = klist_next(accounts, *backup)) {
        if (alias_is_registered(*backup))
            alias_unregister(*backup);
        else if (backup->i_state == ACCOUNT_UNREGISTERED)
            alias_cancel_register_timers(*backup);
    }
}

void confirm_registration(phone& ph, contact& identity, const osip_message_t& answer) {
    alias& account = identity.parent;
    account.i_state = ACCOUNT_REGISTERED;
    account.i_expiry_raised = false;
    schedule_refresh(account, get_expires_in_response(ph, answer, account.real_expires));
    if (is_backup_mode())
        stand_down_backups(account);
    group_change_state(account.parent, LNE_CONNECT);
    options.gi_reg_send_star = false;
    tell_channels(account.parent, strformat("SVRD%d", contact_link_number(identity)), "LOGIN");
}

// 4xx

void store_challenge(contact& identity, const osip_message_t& answer) {
    contact_forget_credentials(identity);
    if (auto* challenge = message_www_challenges(answer).first()) {
        if (!challenge->realm)
            set_text(challenge->realm, "\"\"");
        identity.pst_www_challenge = clone_of(challenge);
        if (!identity.pst_www_challenge)
            LOG_TEXT("www authen is null");
    } else {
        identity.pst_proxy_challenge = clone_of(message_proxy_challenges(answer).first());
    }
    identity.pst_challenged_from = clone_of(answer.from);
}

// One challenge is the normal course. More of them mean a wrong password, which haste does not mend.
int challenge_delay_ms(int earlier_attempts) {
    if (earlier_attempts == 0)
        return 0;
    const int delay = earlier_attempts > quick_challenge_retries ? register_retry_ms() : challenge_pause_ms;
    LOG_VALUES("re-register expire is %d", delay);
    return delay;
}

void on_challenged(contact& identity, const osip_message_t& answer) {
    if (has_login_dialog() && identity.s_login.empty()) {
        tell_first_line(identity.parent, LNE_AUTH);
        alias_register_after(identity.parent, no_login_pause_ms);
        return;
    }
    store_challenge(identity, answer);
    contact_register_after(identity, challenge_delay_ms(identity.i_auth_attempts++));
}

void on_forbidden(phone& ph, const contact& identity) {
    if (!has_login_dialog() || ++ph.i_forbidden_count < refusals_per_report)
        return;
    ph.i_forbidden_count = 0;
    tell_first_line(identity.parent, identity.i_auth_attempts != 0 ? LNE_REAUTH : LNE_ERRID);
}

// Only a first 423 that asks for more is obeyed at once. Any other counts as a refusal like the rest.
void on_interval_too_brief(alias& account, const osip_message_t& answer) {
    const auto fallback = message_header(answer, "expires").value_or("");
    const int minimum = board::to_int(message_header(answer, "min-expires").value_or(fallback));
    if (account.i_state == ACCOUNT_UNREGISTERING || minimum <= std::max(account.real_expires, 0))
        return;
    account.real_expires = account.register_expires = account.i_min_expires = minimum;
    LOG_VALUES("min-expires=%d", minimum);
    if (!std::exchange(account.i_expiry_raised, true))
        alias_register_after(account, 0);
}

void on_conflict(alias& account) {
    if (options.gi_ignore_reg_409)
        alias_register_after(account, refresh_delay_ms(account.real_expires));
    else
        group_ui_cmd(account.parent, "LOGOUT");
}

// No answer

void report_loss(group& grp) {
    if (!klist_search(grp.st_aliases, alias_is_registered))
        group_change_state(grp, registration_lost_event());
}

void on_server_silent(const contact& identity) {
    alias& account = identity.parent;
    group& grp = account.parent;
    alias_register_after(account, register_retry_ms());
    if (!is_backup_mode()) {
        if (channel_picks_identity())
            group_ui_cmd(grp, strformat("RSIP%d", contact_link_number(identity)));
        report_loss(grp);
        return;
    }
    LOG_TEXT("register failed.  login to backup server");
    alias* backup = klist_next(grp.st_aliases, account);
    if (!backup)
        report_loss(grp);
    else if (backup->i_state == ACCOUNT_UNREGISTERED)
        alias_take_over(*backup);
}

} // namespace

void register_accepted(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer) {
    if (options.gi_update_system_time)
        set_clock_from(answer);
    contact* identity = identity_of(ph, transaction);
    if (!identity) {
        LOG_TEXT("crtical error: alias not found!");
        return;
    }
    phone_trans_release(ph, transaction);
    identity->i_auth_attempts = 0;
    if (identity->parent.i_state != ACCOUNT_UNREGISTERING)
        confirm_registration(ph, *identity, answer);
    else if (finish_unregistering(*identity))
        tell_channels(identity->parent.parent, "logout", "LOGOUT");
}

// But for a challenge, the transaction stays with its identity, and register_ended arms the next attempt.
void register_refused(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer) {
    contact* identity = identity_of(ph, transaction);
    if (!identity)
        return;
    switch (answer.status_code) {
    case SIP_UNAUTHORIZED:
    case SIP_PROXY_AUTHENTICATION_REQUIRED:
        phone_trans_release(ph, transaction);
        return on_challenged(*identity, answer);
    case SIP_FORBIDDEN:
        return on_forbidden(ph, *identity);
    case SIP_INTERVAL_TOO_BRIEF:
        return on_interval_too_brief(identity->parent, answer);
    case status_conflict:
        return on_conflict(identity->parent);
    default:
        return contact_forget_credentials(*identity);
    }
}

void register_ended(phone& ph, const osip_transaction_t& transaction) {
    contact* identity = identity_of(ph, transaction);
    if (!identity)
        return;
    alias& account = identity->parent;
    LOG_VALUES("%s register timedout", account.s_server);
    identity->i_auth_attempts = 0;

    // The binding will run out by itself.
    if (account.i_state == ACCOUNT_UNREGISTERING) {
        LOG_VALUES("%s unregister timedout", account.s_server);
        if (finish_unregistering(*identity))
            group_ui_cmd(account.parent, "LOGOUT");
        return;
    }
    account.i_state = ACCOUNT_UNREGISTERED;
    if (message_status(transaction.last_response) < SIP_OK)
        on_server_silent(*identity);
    else
        contact_register_after(*identity, refusal_pause_ms);
}

} // namespace zep
