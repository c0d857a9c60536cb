#pragma once

#include "phone.h"

namespace zep {

// Makes the phone the one that its SIP stack reports to.
void phone_set_callback(phone& ph);

} // namespace zep
