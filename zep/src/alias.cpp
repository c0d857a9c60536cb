#include "alias.h"

#include "mg_map.h"
#include "mgcodec.h"
#include "options.h"

namespace zep {

bool alias_is_registered(const alias& account) {
    return account.i_state == ACCOUNT_REGISTERED;
}

bool alias_is_static(const alias& account) {
    return account.real_expires == 0;
}

bool alias_search_by_dial_digits(const alias& account, std::string_view dial_digits) {
    return klist_search(account.st_contacts, contact_cmp, dial_digits) != nullptr;
}

bool alias_gw_prefix_cmp(const alias& account, std::string_view number) {
    return klist_search(account.st_contacts, contact_gw_prefix_cmp, number) != nullptr;
}

bool alias_forward_cmp(const alias& account, std::string_view dial_digits) {
    return account.i_forward_type != FORWARD_NEVER && !account.s_forward_number.empty() &&
           alias_search_by_dial_digits(account, dial_digits);
}

bool alias_id_cmp(const alias& account, int id) {
    return account.i_id == id;
}

bool alias_transaction_cmp(const alias& account, const osip_transaction_t* transaction) {
    return klist_search(account.st_contacts, contact_transaction_cmp, transaction) != nullptr;
}

bool alias_inv_transaction_cmp(const alias& account, const osip_transaction_t* transaction) {
    return account.pst_invite_transaction == transaction;
}

bool alias_subtrans_cmp(const alias& account, const osip_transaction_t* transaction) {
    return account.pst_subscribe_transaction == transaction;
}

bool alias_bye_transaction_cmp(const alias& account, const osip_transaction_t* transaction) {
    return account.pst_bye_transaction == transaction;
}

contact* alias_get_contact_by_id(const alias& account, int index) {
    return klist_search(account.st_contacts, contact_id_cmp, index);
}

void alias_media_init(alias& account) {
    if (options.gi_alias_codec)
        account.pst_codec_ctx = build_codec_list(std::array{build_mg_info(account.i_id, "mg")});
}

} // namespace zep
