#pragma once

#include "line.h"

// The requests that an account sends, and the timers that repeat them. callback_register.cpp and
// callback_nict.cpp take the answers.

namespace zep {

// Start and end the registration of all its identities.
void alias_register(alias& account);
void alias_unregister(alias& account);

// Makes it the account that serves its group: it registers, or, being static, tells the lines at once.
void alias_take_over(alias& account);

// Arm the one timer that sends a REGISTER: for every identity of an account, and for one of them.
void alias_register_after(alias& account, int delay_ms);
void contact_register_after(contact& identity, int delay_ms);
void alias_cancel_register_timers(alias& account);

// The pause after a REGISTER that got no usable answer.
int register_retry_ms();

// The number by which "SVRD" and "RSIP" name an identity: with the option "mul-num" its own, else its
// account's.
int contact_link_number(const contact& identity);

// Drops the identity's stored challenges and the answers to them.
void contact_forget_credentials(contact& identity);

// One REGISTER, which goes to the host of the Contact `redirect` when that is given. 0 or -1.
int alias_register_send(alias& account, std::optional<std::string_view> redirect, contact& identity);

// The subscription to message summaries.
void alias_subscriber(alias& account);
int alias_subscriber_timer(alias& account);

// OPTIONS as a keep-alive.
void alias_start_options(alias& account);

// For the channel: "destination\nbody" as a MESSAGE, and "destination id" as the NOTIFY that a message has
// been read. A destination that begins with '#' and a digit chooses the account or identity. 0 or -1.
int alias_message(line& ln, std::string_view text);
int alias_notify(line& ln, std::string_view text);

} // namespace zep
