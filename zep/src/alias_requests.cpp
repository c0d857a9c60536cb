#include "alias_requests.h"

#include "app.h"
#include "log.h"
#include "sipmsg.h"
#include "sipmsg_auth.h"
#include "sipmsg_request.h"

#include "board/text.h"

namespace zep {
namespace {

constexpr int first_subscribe_delay_ms = 2000;
constexpr int first_options_delay_ms = 1000;
constexpr int options_interval_ms = 90'000;
constexpr int unregistered_pause_ms = 5000;

// The texts about registration count identities from 2.
constexpr int first_identity_number = 2;

// REGISTER

int answer_stored_challenge(osip_message_t& request, contact& identity) {
    if (identity.pst_www_challenge) {
        if (list_append(request.authorizations, clone_of(identity.pst_authorization.get())) ||
            add_www_auth(request, nullptr, identity, identity.pst_www_challenge.get()) == 0)
            return 0;
        LOG_TEXT("add www authorization error!");
        return -1;
    }
    if (list_append(request.proxy_authorizations, clone_of(identity.pst_proxy_authorization.get())) ||
        add_proxy_auth(request, nullptr, identity, identity.pst_proxy_challenge.get()) == 0)
        return 0;
    LOG_TEXT("add proxy authorization error!");
    return -1;
}

// The star mode begins by asking the registrar to drop every binding of the user (RFC 3261, 10.2.2).
void add_star_mode_contact(osip_message_t& request, contact& identity, bool challenged) {
    const std::string own = sip_uri(identity.s_dial_digits, phone_of(identity).s_advertised_address);
    message_add_contact(request, challenged ? strformat("<%s>", own) : "*");
    message_add_header(request, "Expires", std::to_string(challenged ? identity.parent.real_expires : 0));
}

message_ptr build_register(alias& account, std::optional<std::string_view> redirect, contact& identity) {
    message_ptr request =
        build_register_msg(account, redirect, identity.s_dial_digits, identity.pst_challenged_from.get());
    if (!request)
        return nullptr;
    identity.pst_challenged_from.reset();
    const bool challenged = identity.pst_www_challenge || identity.pst_proxy_challenge;
    if (challenged && answer_stored_challenge(*request, identity) < 0)
        return nullptr;
    if (options.gi_reg_send_star)
        add_star_mode_contact(*request, identity, challenged);
    return request;
}

// A REGISTER that cannot be sent has no outcome that would arm the next one, so that is done here.
int contact_register_timer(contact& identity) {
    identity.i_reg_started = true;
    if (alias_register_send(identity.parent, std::nullopt, identity) < 0)
        contact_register_after(identity, register_retry_ms());
    return KTIMER_DONE;
}

int alias_register_timer(alias& account) {
    alias_cancel_register_timers(account);
    for (contact& identity : account.st_contacts) {
        if (options.gi_mul_num && !identity.i_reg_started)
            group_ui_cmd(account.parent, strformat("RSIP%d", contact_link_number(identity)));
        contact_register_timer(identity);
    }
    return KTIMER_DONE;
}

// Whatever is still under way was asked for with another aim, so its outcome no longer counts.
void start_registering(alias& account, account_state state, int expires) {
    account.i_state = state;
    account.register_expires = expires;
    alias_cancel_register_timers(account);
    for (contact& identity : account.st_contacts) {
        identity.i_unregistering = state == ACCOUNT_UNREGISTERING;
        identity.pst_register_transaction = nullptr;
    }
    if (state == ACCOUNT_UNREGISTERING || !alias_is_static(account))
        alias_register_after(account, 0);
}

void announce_static_account(alias& account) {
    group& grp = account.parent;
    if (options.gi_mul_svr)
        group_ui_cmd(grp, strformat("SVRD%d", account.i_id));
    else if (options.gi_mul_num)
        for (const contact& identity : account.st_contacts)
            group_ui_cmd(grp, strformat("SVRD%d", contact_link_number(identity)));
    else
        return;
    group_change_state(grp, LNE_CONNECT);
}

// SUBSCRIBE and OPTIONS

// True when the account is not registered; `timer` then looks again later.
bool waits_for_registration(alias& account, ktimer_callback<alias> timer) {
    if (alias_is_registered(account))
        return false;
    LOG_VALUES("Alias not registered! state=%d", account.i_state);
    ktimer_restart(timers_of(account), unregistered_pause_ms, timer, account);
    return true;
}

void alias_options_send(alias& account, contact& identity) {
    phone_send_request(phone_of(account), build_options_msg(account, identity),
                       "build registration message error!");
}

int alias_options_timer(alias& account) {
    if (waits_for_registration(account, alias_options_timer))
        return KTIMER_DONE;
    for (contact& identity : account.st_contacts)
        alias_options_send(account, identity);
    ktimer_restart(timers_of(account), options_interval_ms, alias_options_timer, account);
    return KTIMER_DONE;
}

// MESSAGE and NOTIFY

struct addressed_text {
    alias* account = nullptr;
    contact* identity = nullptr; // null: the account's first
    std::string_view destination;
    std::string_view rest;
};

// Has no account when the text cannot be sent.
addressed_text address_text(const group& grp, std::string_view text, char separator) {
    const auto [destination, rest] = board::cut(text, separator);
    if (!rest)
        return {};
    addressed_text result{.account = get_registered_alias(grp), .destination = destination, .rest = *rest};
    if (destination.size() < 2 || destination[0] != '#' || !board::is_digit(destination[1]))
        return result;

    const int choice = destination[1] - '0';
    result.destination.remove_prefix(2);
    if (options.gi_mul_svr) {
        result.account = alias_of_front_end_number(grp, choice);
    } else if (options.gi_mul_num) {
        result.account = klist_first(grp.st_aliases);
        result.identity = contact_of_front_end_number(*result.account, choice);
    }
    return result;
}

void alias_add_saved_credentials(osip_message_t& request, const contact& identity) {
    list_append(request.authorizations, clone_of(identity.pst_authorization.get()));
    list_append(request.proxy_authorizations, clone_of(identity.pst_proxy_authorization.get()));
}

int send_for_channel(line& ln, message_ptr request) {
    return phone_send_request(phone_of(ln), std::move(request), "build message message error!") ? 0 : -1;
}

} // namespace

void alias_register(alias& account) {
    if (alias_is_static(account)) {
        start_registering(account, ACCOUNT_REGISTERED, 0);
        announce_static_account(account);
        return;
    }
    if (options.gi_mul_svr && !account.i_rsip_sent)
        group_ui_cmd(account.parent, strformat("RSIP%d", account.i_id));
    account.i_rsip_sent = true;
    const account_state meanwhile = alias_is_registered(account) ? ACCOUNT_REGISTERED : ACCOUNT_UNREGISTERED;
    start_registering(account, meanwhile, account.real_expires);
}

void alias_unregister(alias& account) {
    start_registering(account, ACCOUNT_UNREGISTERING, 0);
}

void alias_take_over(alias& account) {
    if (!alias_is_static(account)) {
        start_registering(account, ACCOUNT_UNREGISTERED, account.real_expires);
        return;
    }
    start_registering(account, ACCOUNT_REGISTERED, 0);
    group_ui_cmd(account.parent, "SVRD");
    group_change_state(account.parent, LNE_CONNECT);
}

void alias_register_after(alias& account, int delay_ms) {
    ktimer_restart(timers_of(account), delay_ms, alias_register_timer, account);
}

void contact_register_after(contact& identity, int delay_ms) {
    ktimer_restart(timers_of(identity), delay_ms, contact_register_timer, identity);
}

void alias_cancel_register_timers(alias& account) {
    ktimer_reset(timers_of(account), alias_register_timer, account);
    for (contact& identity : account.st_contacts)
        ktimer_reset(timers_of(account), contact_register_timer, identity);
}

int register_retry_ms() {
    return board::seconds_to_ms(options.gi_register_retry_interval);
}

int contact_link_number(const contact& identity) {
    return options.gi_mul_num ? identity.i_index + first_identity_number : identity.parent.i_id;
}

void contact_forget_credentials(contact& identity) {
    identity.pst_www_challenge.reset();
    identity.pst_proxy_challenge.reset();
    identity.pst_authorization.reset();
    identity.pst_proxy_authorization.reset();
}

int alias_register_send(alias& account, std::optional<std::string_view> redirect, contact& identity) {
    osip_transaction_t* transaction = phone_send_request(
        phone_of(account), build_register(account, redirect, identity), "build registration message error!");
    if (!transaction)
        return -1;
    if (options.gi_auth_mode == 0)
        contact_forget_credentials(identity);
    LOG_VALUES("digits:%s server:%s", identity.s_dial_digits, account.s_server);
    identity.pst_register_transaction = transaction;
    return 0;
}

void alias_subscriber(alias& account) {
    ktimer_restart(timers_of(account), first_subscribe_delay_ms, alias_subscriber_timer, account);
}

int alias_subscriber_timer(alias& account) {
    LOG_CHECKPOINT();
    if (!waits_for_registration(account, alias_subscriber_timer))
        account.pst_subscribe_transaction =
            phone_send_request(phone_of(account), build_subscribe_msg(account, "message-summary"),
                               "build subcriber message error!");
    return KTIMER_DONE;
}

void alias_start_options(alias& account) {
    ktimer_restart(timers_of(account), first_options_delay_ms, alias_options_timer, account);
}

int alias_message(line& ln, std::string_view text) {
    const auto [account, identity, destination, body] = address_text(ln.parent, text, '\n');
    if (!account)
        return -1;
    message_ptr request = build_message_msg(*account, identity, destination, body);
    if (request && identity && options.gi_auth_mode != 0)
        alias_add_saved_credentials(*request, *identity);
    return send_for_channel(ln, std::move(request));
}

int alias_notify(line& ln, std::string_view text) {
    const auto [account, identity, destination, id] = address_text(ln.parent, text, ' ');
    if (!account)
        return -1;
    message_ptr request = build_notify_msg2(*account, identity, destination, "message-status",
                                            "application/simple-message-status",
                                            strformat("Messages-Read: yes\r\nMessage-ID: %s", id));
    return send_for_channel(ln, std::move(request));
}

} // namespace zep
