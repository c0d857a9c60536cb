#include "call.h"

#include "app.h"
#include "phone_media.h"

#include "zep/sip_stack/dialog.h"

namespace zep {
namespace {

void unhook(line& ln, call& c) {
    // A forwarded caller id serves one call; a caller who is turned away meanwhile does not use it up.
    if (ln.pst_current_call == &c || !c.i_incoming)
        ln.s_rpid.clear();
    if (ln.pst_current_call == &c)
        ln.pst_current_call = nullptr;
    klist_remove(ln.st_pending_calls, c);
    for (ct_session& session : ln.st_transfer_sessions)
        for (call** held : {&session.pst_first_call, &session.pst_second_call})
            if (*held == &c)
                *held = nullptr;
}

} // namespace

call& call_create(line& ln) {
    call& c = klist_push_back(ln.st_calls, std::make_unique<call>(ln));
    line_ui_cmd(ln, "T_OB_DTMF 0");
    return c;
}

void call_set_identity(call& c, alias& account, contact* identity) {
    c.pst_alias = &account;
    c.pst_contact = identity;
    if (identity)
        ++identity->i_call_count;
}

void call_destroy(call& c) {
    if (std::exchange(c.i_released, true))
        return;
    phone& ph = phone_of(c);
    unhook(c.parent, c);
    phone_close_media(c);
    ktimer_reset_all(timers_of(c), c);
    if (c.pst_contact)
        --c.pst_contact->i_call_count;
    for (auto** transaction : {&c.pst_invite_transaction, &c.pst_reinvite_transaction})
        if (*transaction)
            ph.pst_osip.abandon(*std::exchange(*transaction, nullptr));
    klist_push_back(ph.st_dead_calls, klist_remove(c.parent.st_calls, c));
}

bool call_contact_cmp(const call& c, const contact* identity) {
    return c.pst_contact == identity;
}

bool call_search_inv_trans_cmp(const call& c, const osip_transaction_t* transaction) {
    return c.pst_invite_transaction == transaction;
}

bool call_search_reinv_trans_cmp(const call& c, const osip_transaction_t* transaction) {
    return c.pst_reinvite_transaction == transaction;
}

bool call_dialog_uas_cmp(const call& c, const osip_message_t& request) {
    return dialog_match_as_uas(c.pst_dialog.get(), request);
}

bool call_dialog_uac_cmp(const call& c, const osip_message_t& response) {
    return dialog_match_as_uac(c.pst_dialog.get(), response);
}

} // namespace zep
