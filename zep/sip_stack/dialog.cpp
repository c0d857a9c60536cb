/*
 * Puts the dialog functions of libosip2 behind const references and owning pointers. Both ways of
 * making a dialog end in the same two steps: a remote target without a URI is dropped, and the
 * local CSeq is set from the message. The updates repeat the first step, since a later message can
 * bring such a target again.
 */
#include "dialog.h"

#include "message.h"

namespace zep {
namespace {

// The library's dialog functions only read the message, and its matchers the dialog, but do not say so.
template <class T>
T* for_reading(const T& record) {
    // Only for library functions that leave the argument unchanged, as callers rely on their
    // records being const.
    return const_cast<T*>(&record);
}

dialog_ptr counting_on_from(const osip_message_t& message, osip_dialog_t* made) {
    // A response repeats the CSeq of its request, so an answer to the INVITE serves as well as the
    // INVITE itself. With CSeq 20, local_cseq becomes 20.
    made->local_cseq = message_cseq(message);
    return dialog_ptr(made);
}

// "Contact: *" parses, but names no target.
void forget_target_without_uri(osip_dialog_t& dialog) {
    // Covers a missing contact as well as one without a URI, so a target that remains has a URI.
    if (!address_uri(dialog.remote_contact_uri))
        set_record(dialog.remote_contact_uri, address_ptr());
}

} // namespace

dialog_ptr dialog_init_as_uac(const osip_message_t& response) {
    osip_dialog_t* dialog = nullptr;
    if (osip_dialog_init_as_uac(&dialog, for_reading(response)) != OSIP_SUCCESS)
        return nullptr;
    forget_target_without_uri(*dialog);
    return counting_on_from(response, dialog);
}

dialog_ptr dialog_init_as_uas(const osip_message_t& invite, const osip_message_t& response) {
    osip_dialog_t* dialog = nullptr;
    if (osip_dialog_init_as_uas(&dialog, for_reading(invite), for_reading(response)) != OSIP_SUCCESS)
        return nullptr;
    forget_target_without_uri(*dialog);
    return counting_on_from(invite, dialog);
}

bool dialog_match_as_uac(const osip_dialog_t* dialog, const osip_message_t& response) {
    // The null check must come first, because the dialog is dereferenced for the call.
    return dialog && osip_dialog_match_as_uac(for_reading(*dialog), for_reading(response)) == OSIP_SUCCESS;
}

bool dialog_match_as_uas(const osip_dialog_t* dialog, const osip_message_t& request) {
    return dialog && osip_dialog_match_as_uas(for_reading(*dialog), for_reading(request)) == OSIP_SUCCESS;
}

void dialog_update_as_uac(osip_dialog_t& dialog, const osip_message_t& response) {
    osip_dialog_update_route_set_as_uac(&dialog, for_reading(response));
    forget_target_without_uri(dialog);
}

void dialog_update_as_uas(osip_dialog_t& dialog, const osip_message_t& invite) {
    osip_dialog_update_route_set_as_uas(&dialog, for_reading(invite));
    forget_target_without_uri(dialog);
}

} // namespace zep
