#pragma once

#include "pdu.h"

#include <string_view>

// What becomes of a received SMS, and how one is sent.

namespace ata {

struct fxo_channel;
struct gsm_module;
struct sms_udps;

// Obeys the commands "INFO", "RESET" and "REBOOT", and uses any other message as SMS_MODE says.
void handle_sms(fxo_channel& channel, const sms_received& sms);

enum sms_use { SMS_DROP = 0, SMS_DIAL = 1, SMS_RELAY = 2 };
sms_use sms_op_mode();

// Queues the first 70 UCS-2 units of a UTF-8 text as one message. -1 when the text is empty or not UTF-8,
// the number is not one, or the queue is full.
int send_sms_pdu(gsm_module& module, std::string_view number, std::string_view text);

// Queues an SMS-SUBMIT. `service`, when given, is told its outcome and no other.
void send_pdupacket(gsm_module& module, octet_view pdupacket, sms_udps* service = nullptr);

// For a module in text mode. `quoted` puts quotes around the number.
void send_sms(gsm_module& module, std::string_view number, std::string_view text, bool quoted);

} // namespace ata
