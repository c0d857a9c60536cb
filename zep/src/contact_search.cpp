#include "contact_search.h"

#include "options.h"

#include "zep/sip_stack/message.h"

namespace zep {

std::string_view get_username_from_msg(const osip_message_t& message) {
    return address_user(message.from);
}

contact* get_contact_from_msg(const osip_message_t& message, const alias& account) {
    const std::string_view user = get_username_from_msg(message);
    if (user.empty())
        return nullptr;
    contact* identity = klist_search(account.st_contacts, contact_cmp, user);
    return identity || options.gi_cid_fw_mode == 0 ? identity : account.pst_current_contact;
}

contact* get_contact_from_received_msg(const osip_message_t& message, const alias& account) {
    return klist_search(account.st_contacts, contact_cmp, address_user(message.to));
}

} // namespace zep
