#include "fxo_utils.h"

#include "controller.h"
#include "log.h"

#include "board/system.h"

namespace ata {
namespace {

constexpr std::size_t max_pin = 31;
constexpr int trust_list_size = 10;

std::optional<std::string> read_pin(int id, std::string_view name) {
    const std::string pin = line_setting(id, name);
    if (pin.empty())
        return std::nullopt;
    return pin.substr(0, max_pin);
}

auth_mode read_auth_mode(int id, std::string_view name) {
    constexpr std::pair<std::string_view, auth_mode> modes[] = {
        {"PASSWD", AUTH_PASSWD},
        {"TRUSTLIST", AUTH_TRUSTLIST},
        {"PASSWD_TRUSTLIST", AUTH_PASSWD_TRUSTLIST},
    };
    const std::string value = line_setting(id, name);
    for (const auto& [text, mode] : modes)
        if (value == text)
            return mode;
    return AUTH_NONE;
}

std::vector<std::string> read_trust_list(int id, std::string_view side) {
    std::vector<std::string> list;
    for (int n = 1; n <= trust_list_size; ++n) {
        std::string number = line_setting(id, strformat("%s_TRUST_NUM_%d", side, n));
        if (number.empty())
            continue;
        LOG_INFO("channel%d trust num %s", id, number);
        list.push_back(std::move(number));
    }
    return list;
}

bool is_listed(const std::vector<std::string>& list, const std::string& number) {
    return std::find(list.begin(), list.end(), number) != list.end();
}

} // namespace

std::string line_key(int id, std::string_view name) {
    return strformat("L%d_%s", id + 1, name);
}

std::string setting(std::string_view key) {
    return board::getsyscfg(key).value_or("");
}

std::string line_setting(int id, std::string_view name) {
    return setting(line_key(id, name));
}

bool disable_out(int id) {
    return board::to_int(line_setting(id, "DISABLE_OUT")) != 0;
}

bool disable_in(int id) {
    return board::to_int(line_setting(id, "DISABLE_IN")) != 0;
}

std::optional<std::string> voip_auth_passwd(int id) {
    return read_pin(id, "FW_TO_PSTN_PASSWD");
}

std::optional<std::string> pstn_auth_passwd(int id) {
    return read_pin(id, "FW_TO_VOIP_PASSWD");
}

auth_mode fw2voip_auth_mode(const fxo_channel& channel) {
    return read_auth_mode(channel.id, "FW2VOIP_AUTH_MODE");
}

auth_mode fw2pstn_auth_mode(const fxo_channel& channel) {
    return read_auth_mode(channel.id, "FW2PSTN_AUTH_MODE");
}

admission admission_of(auth_mode mode, bool trusted, bool has_pin) {
    switch (mode) {
    case AUTH_PASSWD:
        return has_pin ? ASK_FOR_PIN : ADMIT;
    case AUTH_TRUSTLIST:
        return trusted ? ADMIT : REFUSE;
    case AUTH_PASSWD_TRUSTLIST:
        return has_pin && !trusted ? ASK_FOR_PIN : ADMIT;
    case AUTH_NONE:
        break;
    }
    return ADMIT;
}

void pstn_trust_list_init(fxo_channel& channel) {
    channel.trust.pstn = read_trust_list(channel.id, "PSTN");
}

void voip_trust_list_init(fxo_channel& channel) {
    channel.trust.voip = read_trust_list(channel.id, "VOIP");
}

bool pstn_trust_list_cmp(const fxo_channel& channel) {
    return channel.clip_number && is_listed(channel.trust.pstn, *channel.clip_number);
}

bool voip_trust_list_cmp(const fxo_channel& channel) {
    return is_listed(channel.trust.voip, channel.ci_number);
}

bool inband_dtmf() {
    return setting(is_sip_endpoint() ? "INBAND_DTMF" : "H323_INBAND_DTMF") == "1";
}

bool cid_fw_mode() {
    return is_h323_endpoint() ? setting("H323_CID_FW") != "0" : setting("SIP_CID_FW_MODE") != "DISABLE";
}

bool dial_at_fwfail() {
    return setting("DIAL_AT_FWFAIL") == "1";
}

bool is_h323_endpoint() {
    return setting("ENDPOINT_TYPE") == "H323";
}

bool is_sip_endpoint() {
    return setting("ENDPOINT_TYPE") == "SIP";
}

caller_id parse_cid(std::string_view text) {
    const std::string_view fields = board::cut(text, ')').head;
    const auto [number, names] = board::cut(fields, ',');
    return {.number = std::string(number.substr(0, MAX_NUMBER)),
            .name = names ? std::string(fields.substr(fields.rfind(',') + 1)) : ""};
}

void set_gain(const fxo_channel& channel) {
    board::spawn("/usr/bin/set_gain", {"set_gain", std::to_string(channel.id)});
}

void reset_gain(const fxo_channel& channel) {
    board::spawn("/usr/bin/reset_gain", {"reset_gain", std::to_string(channel.id)});
}

void dev_reboot() {
    board::spawn("/sbin/reboot", {"reboot"});
}

void mg_mute(fxo_channel& channel, bool on) {
    if (std::exchange(channel.app.muted, on) != on)
        unix_write(channel, strformat("dtmf%s", on ? "mute" : "unmute"));
}

} // namespace ata
