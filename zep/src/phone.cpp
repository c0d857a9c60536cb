#include "phone.h"

#include "callback.h"

namespace zep {

phone::phone(app& agent) : obj_header(agent) {
    phone_set_callback(*this);
}

} // namespace zep
