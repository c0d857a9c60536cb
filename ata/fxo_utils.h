#pragma once

#include "board/format.h"
#include "board/syscfg.h"

#include <optional>
#include <string>
#include <string_view>

// The settings of a channel, read when a decision needs them, and the board's programs that it starts.
// An `id` is a channel's, from 0.

namespace ata {

struct fxo_channel;

template <class... Args>
std::optional<std::string> get_syscfg(board::format_for<Args...> key, const Args&... args) {
    return board::getsyscfg(board::strformat<Args...>(key, args...));
}

// The key "L<id + 1>_<name>".
std::string line_key(int id, std::string_view name);
// The value of a key, for which missing and empty are the same.
std::string setting(std::string_view key);
std::string line_setting(int id, std::string_view name);

bool disable_out(int id);
bool disable_in(int id);

// The PIN that a SIP caller keys, and the one that a GSM caller keys.
std::optional<std::string> voip_auth_passwd(int id);
std::optional<std::string> pstn_auth_passwd(int id);

enum auth_mode { AUTH_NONE = 0, AUTH_PASSWD = 1, AUTH_TRUSTLIST = 2, AUTH_PASSWD_TRUSTLIST = 3 };
auth_mode fw2voip_auth_mode(const fxo_channel& channel);
auth_mode fw2pstn_auth_mode(const fxo_channel& channel);

enum admission { ADMIT, ASK_FOR_PIN, REFUSE };
admission admission_of(auth_mode mode, bool trusted, bool has_pin);

// The trust lists are read once, at start.
void pstn_trust_list_init(fxo_channel& channel);
void voip_trust_list_init(fxo_channel& channel);
// Whether the channel's GSM caller, or its SIP caller, is listed.
bool pstn_trust_list_cmp(const fxo_channel& channel);
bool voip_trust_list_cmp(const fxo_channel& channel);

// Whether keys travel in the audio.
bool inband_dtmf();
// Whether the SIP side is told a GSM caller's number.
bool cid_fw_mode();
bool dial_at_fwfail();
bool is_h323_endpoint();
bool is_sip_endpoint();

struct caller_id {
    std::string number;
    std::string name;
};
// Reads "number,name)".
caller_id parse_cid(std::string_view text);

void set_gain(const fxo_channel& channel);
void reset_gain(const fxo_channel& channel);
void dev_reboot();

// Tells the agent, when that is a change, to stop or resume the DTMF detection of the media path.
void mg_mute(fxo_channel& channel, bool on);

} // namespace ata
