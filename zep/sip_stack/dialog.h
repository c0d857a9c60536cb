#pragma once

#include "owners.h"

namespace zep {

// The dialog of a caller, from an answer to its INVITE, and that of a callee, from the INVITE and the
// first answer with our tag. Both count their requests on from the INVITE's CSeq. Null on failure.
dialog_ptr dialog_init_as_uac(const osip_message_t& response);
dialog_ptr dialog_init_as_uas(const osip_message_t& invite, const osip_message_t& response);

// False for no dialog.
bool dialog_match_as_uac(const osip_dialog_t* dialog, const osip_message_t& response);
bool dialog_match_as_uas(const osip_dialog_t* dialog, const osip_message_t& request);

// Takes the remote target and, while the dialog is early, the route set from an answer to our INVITE.
void dialog_update_as_uac(osip_dialog_t& dialog, const osip_message_t& response);

// Takes the remote target from the peer's INVITE.
void dialog_update_as_uas(osip_dialog_t& dialog, const osip_message_t& invite);

} // namespace zep
