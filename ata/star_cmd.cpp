#include "star_cmd.h"

#include "fxo.h"
#include "fxo_utils.h"

namespace ata {
namespace {

struct star_code {
    std::string_view number;
    std::string_view address_key;
    std::string_view language;
};

constexpr std::string_view lan_address_key = "@eth0_ip";

constexpr star_code star_codes[] = {
    {"*00", lan_address_key, "zh_CN"},
    {"*01", lan_address_key, "en_US"},
    {"*02", "@eth1_ip", "zh_CN"},
};

// The LAN port is reached through its PPP link when it has one, and need not be the first device.
std::string lan_address() {
    if (std::string address = setting("@ppp0_ip"); !address.empty())
        return address;
    const std::string device = setting("LAN_PORT_DEV");
    return device.empty() ? setting(lan_address_key) : get_syscfg("@%s_ip", device).value_or("");
}

void get_ip_addr(fxo_channel& channel, std::string_view key, std::string_view language) {
    const std::string address = key == lan_address_key ? lan_address() : setting(key);
    channel.player.language = language;
    dsp_play_digit(channel.player, address.empty() ? "0" : address);
}

} // namespace

plan_result handle_star_cmd(fxo_channel& channel, std::string_view number) {
    for (const star_code& code : star_codes) {
        if (code.number == number) {
            get_ip_addr(channel, code.address_key, code.language);
            return PLAN_STAR_CODE;
        }
    }
    return PLAN_APPLIED;
}

} // namespace ata
