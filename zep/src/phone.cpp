#include "phone.h"

#include "callback.h"
#include "log.h"

namespace zep {

phone::phone(app& agent) : obj_header(agent) {
    phone_set_callback(*this);
}

osip_transaction_t* phone_send_request(phone& ph, message_ptr request, std::string_view build_error) {
    if (!request) {
        LOG_TEXT("%s", build_error);
        return nullptr;
    }
    osip_transaction_t* transaction = ph.pst_osip.send_request(std::move(request));
    if (!transaction)
        LOG_TEXT("transaction init error!");
    return transaction;
}

} // namespace zep
