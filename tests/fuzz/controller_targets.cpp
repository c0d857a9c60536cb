// The ways into a live channel controller, and its two codecs on their own.

#include "fuzz.h"

#include "ata/cli.h"
#include "ata/console.h"
#include "ata/digit_map.h"
#include "ata/fxo_state.h"
#include "ata/fxo_utils.h"
#include "ata/gsm.h"
#include "ata/net_utils.h"
#include "ata/pdu.h"
#include "ata/smsudps.h"
#include "ata/svr.h"
#include "board/text.h"
#include "tests/ata/ata_rig.h"
#include "tests/support/scratch_board.h"

#include <algorithm>

namespace test {
namespace {

using namespace std::chrono_literals;
using board::sock_address;

// What a script's first line may ask for.
// clang-format off
constexpr std::string_view controller_settings[] = {
    "SMS_MODE=RELAY", "SMS_MODE=DIAL", "SMS_DIAL_ENABLE=1", "SMS_DIAL_ENABLE=2", "SMS_DIAL_ENABLE=3",
    "SMS_FW_NUM=300", "L1_FW_NUM_TO_VOIP=300", "L1_FW_NUM_TO_PSTN=555", "L1_P_DIGIT_MAP=9x.:-9+0|xxxx:",
    "L1_FW2PSTN_AUTH_MODE=PASSWD", "L1_FW2VOIP_AUTH_MODE=PASSWD_TRUSTLIST", "L1_FW_TO_PSTN_PASSWD=12",
    "L1_FW_TO_VOIP_PASSWD=12", "L1_PSTN_TRUST_NUM_1=555", "L1_DISABLE_IN=1", "SIP_CID_FW_MODE=1", "SIP_183=1",
    "INBAND_DTMF=1", "NO_CARRIER_REBOOT=1", "CALLER_ANONYMOUS=1",
};
// clang-format on

constexpr int longest_wait_seconds = 70;
constexpr std::uint16_t discard_port = 9;
constexpr char end_of_pdu = 0x1A;

sock_address loopback(std::uint16_t port) {
    return sock_address::ipv4(htonl(INADDR_LOOPBACK), port);
}

// A controller that plays scripts. Its common steps are well-formed, and bring it into any state.
class controller_scene : scratch_board, public ata_rig {
public:
    controller_scene() {
        start();
        stop_timer(app->monitor.gpio_m); // it would take most of the time
    }

    void set_up(std::string_view script) {
        script_ = script;
        commands_are_ours = true;
        std::map<std::string, std::string> values;
        for (const std::string_view each : controller_settings) {
            const auto [key, value] = board::cut(each, '=');
            std::string& chosen = values[std::string(key)];
            if (script_names(script, each))
                chosen = *value;
        }
        configure({values.begin(), values.end()});
        ata::pstn_trust_list_init(channel());
    }

    void play(script_steps own) {
        play_script(
            script_, own,
            {{"link", [&](auto text) { tell(text); }},
             {"ring", [&](auto) { modem().ring("555"); }},
             {"keys", [&](auto keys) { hear(keys); }},
             {"answer", [&](auto) { modem().answer(); }},
             {"hang_up", [&](auto) { modem().hang_up(); }},
             {"fail_sends", [&](auto count) { modem().fail_sends(board::to_int(count)); }},
             {"wait",
              [&](auto seconds) { pass(1s * std::clamp(board::to_int(seconds), 0, longest_wait_seconds)); }}},
            [&] { listen(); });
        require_free_channel();
    }

    void send(std::string_view datagram, const board::unique_fd& to) {
        board::send_to(peer_.get(), datagram, loopback(sock_address::of_socket(to.get()).port()));
    }

    // The control FIFO is the administrator's, who may give the module any command.
    bool commands_are_ours = true;

private:
    // As the tone detector would, without the time that the tones take.
    void hear(std::string_view keys) {
        constexpr std::string_view by_code = "0123456789*#";
        for (const char key : keys)
            if (const std::size_t code = by_code.find(key); code != by_code.npos)
                ata::fxo_channel_processKey(channel(), static_cast<int>(code));
    }

    void listen() {
        settle();
        for (const std::string& text : told())
            require_sound_link_text(text);
        if (commands_are_ours)
            for (const ata::gsm_cmd& command : channel().gsm->queue)
                require_sound_command(command);
    }

    static void require_sound_command(const ata::gsm_cmd& command) {
        std::string_view text = command.text;
        if (command.expect && text.ends_with(end_of_pdu))
            text.remove_suffix(1);
        require(!has_controls(text), "a command has no control character", text);
        // A semicolon ends the number of a voice call, and anywhere else begins another command.
        require(text.find(';') == (text.starts_with("ATD") ? text.size() - 1 : text.npos),
                "a line holds one command", text);
    }

    // Both parties hang up.
    void require_free_channel() {
        const auto is_free = [&] {
            return channel().is_in(ata::fxo_idle_state) && channel().hook == ata::ON_HOOK &&
                   modem().call() == sim::call_state::IDLE && datalist_size(channel().gsm->queue) == 0;
        };
        modem().hang_up();
        modem().fail_sends(0);
        tell("idle");
        tell("SVRD");
        require(pass_until(is_free, 30min), "the channel is free in the end");
        noticed();
        commands();
    }

    std::string_view script_;
    board::unique_fd peer_ = board::open_socket(AF_INET, SOCK_DGRAM);
};

std::optional<controller_scene> kept_scene;

// A start takes ten times as long as a script, and every script leaves the channel free for the next.
controller_scene& scene_for(std::string_view script) {
    if (!kept_scene)
        kept_scene.emplace();
    kept_scene->set_up(script);
    return *kept_scene;
}

} // namespace

void forget_earlier_inputs() {
    kept_scene.reset();
}

void fuzz_controller_link(std::string_view input) {
    controller_scene& scene = scene_for(input);
    scene.play({{"fifo", [&](auto line) {
                     scene.commands_are_ours = false;
                     scene.steer(line);
                 }}});
}

void fuzz_module(std::string_view input) {
    controller_scene& scene = scene_for(input);
    const auto receive = [&](std::string_view bytes) { ata::tty_receive(*scene.channel().serial, bytes); };
    scene.play({{"bytes", receive}, {"line", [&](auto line) { receive(std::string(line) + "\r\n"); }}});
}

void fuzz_sms_service(std::string_view input) {
    controller_scene& scene = scene_for(input);
    const auto coding = script_names(input, "bit7") ? ata::sms_coding::bit7 : ata::sms_coding::ucs2;
    auto& service = scene.channel().sms_service;
    service = ata::sms_cli_init(scene.channel(), {.max_jobs = 3,
                                                  .server = loopback(discard_port),
                                                  .client_id = "gw",
                                                  .password = "secret",
                                                  .coding = coding});
    scene.play({{"request", [&](auto request) { scene.send(request, service->sock); }}});
    require(scene.pass_until([&] { return !service->busy; }, 10min), "every send has an outcome");
}

void fuzz_group(std::string_view input) {
    controller_scene& scene = scene_for(input);
    ata::fxo_channel& channel = scene.channel();
    channel.group_cli.reset();
    channel.group_svr.reset();
    if (script_names(input, "client")) {
        configure({{"L1_GROUP_MODE", "CLI"}, {"L1_GSM_NUMBER", "111"}, {"L1_GROUP_SVR", "127.0.0.1:9"}});
        channel.group_cli = ata::cli_create(channel, 0);
    } else {
        configure({{"L1_GROUP_MODE", "SVR"}});
        channel.group_svr = ata::svr_create(*channel.gsm, 0);
    }
    const board::unique_fd& sock = channel.group_cli ? channel.group_cli->sock : channel.group_svr->sock;
    scene.play({{"message", [&](auto message) { scene.send(message, sock); }}});
}

// As the octets of a received message, and as a text to send.
void fuzz_pdu(std::string_view input) {
    const ata::sms_received sms =
        ata::pdu_decode_to_utf8(ata::pdu_to_hex(ata::octets(input.begin(), input.end())));
    constexpr int dcs_8_bit_data = 0x04;
    require(ata::utf8toucs2(sms.sender) && (ata::utf8toucs2(sms.text) || (sms.dcs & dcs_8_bit_data)),
            "a decoded text is UTF-8", sms.text);
    require((sms.sender + sms.text).find('\0') == std::string::npos, "a decoded text has no NUL", sms.text);
    ata::pdu_decode_to_utf8(input);

    const auto [number, text] = board::cut(input, '\n');
    for (const auto encode : {ata::utf8toucs2, ata::asciitobit7}) {
        const auto data = encode(text.value_or(""));
        if (const auto pdu = data ? ata::pdu_encode(*data, number) : std::nullopt)
            require(data->data.size() <= ata::MAX_USER_DATA && sim::decode_submit(ata::pdu_to_hex(*pdu)),
                    "the network can read what is sent");
    }
}

// A line of keys, then the rules as the digit map file has them.
void fuzz_dial_plan(std::string_view input) {
    const auto [keys, rules] = board::cut(input, '\n');
    const std::string plan = ata::parse_dial_plan(rules.value_or(""));
    ata::dial_match match;
    std::string number;
    for (const char key : keys.substr(0, ata::MAX_NUMBER))
        if (ata::match_dial_rule(match, number += key, plan) != ata::MATCH_NONE)
            break;
    const std::string keyed = number;
    if (ata::dial_plan_matching(number, plan, match.matched_full_rule) == ata::PLAN_NO_RULE)
        require(number == keyed, "without a rule the number stays", number);
    require(number.size() <= ata::MAX_NUMBER, "a number is limited", number);
}

} // namespace test
