#include "phone_trans.h"

#include "log.h"

namespace zep {
namespace {

bool forget(osip_transaction_t*& held, const osip_transaction_t& transaction) {
    if (held != &transaction)
        return false;
    held = nullptr;
    return true;
}

void forget_in_calls(const klist<call>& calls, const osip_transaction_t& transaction) {
    for (call& c : calls) {
        if (forget(c.pst_invite_transaction, transaction))
            LOG_TEXT("remove call's inv trans!");
        if (forget(c.pst_reinvite_transaction, transaction))
            LOG_TEXT("remove call's reinv trans!");
    }
}

void forget_in_account(alias& account, const osip_transaction_t& transaction) {
    forget(account.pst_subscribe_transaction, transaction);
    forget(account.pst_bye_transaction, transaction);
    forget(account.pst_invite_transaction, transaction);
    for (contact& identity : account.st_contacts)
        forget(identity.pst_register_transaction, transaction);
}

void forget_everywhere(phone& ph, const osip_transaction_t& transaction) {
    for (group& grp : ph.st_groups) {
        for (alias& account : grp.st_aliases)
            forget_in_account(account, transaction);
        for (line& ln : grp.st_lines)
            forget_in_calls(ln.st_calls, transaction);
    }
    forget_in_calls(ph.st_dead_calls, transaction);
}

} // namespace

void phone_trans_release(phone& ph, osip_transaction_t& transaction) {
    forget_everywhere(ph, transaction);
    if (!phone_trans_is_released(ph, transaction))
        klist_push_back(ph.st_dead_transactions, &transaction);
}

bool phone_trans_is_released(const phone& ph, const osip_transaction_t& transaction) {
    return klist_search(ph.st_dead_transactions,
                        [&](const osip_transaction_t& dead) { return &dead == &transaction; }) != nullptr;
}

void phone_trans_remove(phone& ph) {
    klist_delete(ph.st_dead_transactions, [&](osip_transaction_t& transaction) {
        // A message that is queued on it goes out in the next turn, which follows without a wait.
        if (osip_fifo_size(transaction.transactionff) > 0)
            return false;
        // Its last event may have been handled after its release, and have noted it again.
        forget_everywhere(ph, transaction);
        ph.pst_osip.free_transaction(transaction);
        return true;
    });
}

} // namespace zep
