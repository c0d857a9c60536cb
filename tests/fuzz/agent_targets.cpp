// The ways into a live agent.

#include "fuzz.h"

#include "board/text.h"
#include "tests/support/scratch_board.h"
#include "tests/zep/crlf.h"
#include "tests/zep/zep_rig.h"
#include "zep/src/line_calls.h"
#include "zep/src/sip_cipher.h"

#include <algorithm>

namespace test {
namespace {

using namespace std::chrono_literals;
using board::strformat;

// What a script's first line may ask for.
// clang-format off
constexpr std::string_view agent_options[] = {
    "--mode=1", "--mode=2", "--mode=3", "--mode=4", "--mode=5", "--oldui", "--newui", "--console-phone",
    "--dispatch", "--nowait", "--max-pending-call=3", "--pending-lbc", "--user-type=2", "--auto-idle=3000",
    "--t38", "--early-media", "--vrb", "--obddtmf=1", "--obddtmf=2", "--obddtmf=3", "--ptime=30",
    "--mul-num --u2=101", "--mul-svr", "--gateway=1", "--gw-prefix=9", "--cid-fw-mode=1", "-t4 -f900",
    "--mwi=1", "--spam", "--update-systime", "--exp-mode=1", "--pmode=1", "--ignore_contact", "--link-test",
    "--rc4-key=key", "--reg-mode=1", "--p2p", "--music-on-hold=0",
};
// clang-format on

// It may also name a cipher, for the hostile messages and for what the agent sends in reply.
constexpr struct {
    std::string_view name;
    bool& enabled;
} ciphers[] = {
    {"fast-crypt", zep::options.gi_fast_crypt},   {"rc4-crypt", zep::options.gi_rc4_crypt},
    {"et263-crypt", zep::options.gi_et263_crypt}, {"vos-crypt", zep::options.gi_vos_crypt},
    {"avs-crypt", zep::options.gi_avs_crypt},     {"n2c-crypt", zep::options.gi_n2c_crypt},
    {"ecm-crypt", zep::options.gi_ecm_crypt},
};

constexpr int longest_wait_seconds = 40;
constexpr int hang_up_rounds = 12;
constexpr std::size_t shortest_message = 16;

std::string replace_all(std::string text, std::string_view name, std::string_view value) {
    for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += value.size())
        text.replace(at, name.size(), value);
    return text;
}

std::optional<std::string> password_of(std::string_view) {
    return "secret";
}

// Once the channel has hung up. A transfer that has failed rings with its call as the current one.
bool is_on_hold(const zep::call& c) {
    const zep::line& ln = c.parent;
    return c.i_answered &&
           (ln.pst_current_call == &c || std::ranges::count(ln.st_pending_calls.items, &c) > 0);
}

// The agent of one script. Its common steps are well-formed, and bring it into any state.
class agent_scene : scratch_board, public zep_rig {
public:
    explicit agent_scene(std::string_view script) : script_(script) {
        std::string arguments;
        for (const std::string_view option : agent_options)
            if (script_names(script, option))
                arguments += strformat(" %s", option);
        line_count = script_names(script, "two_lines") ? 2 : 1;
        if (line_count == 1)
            start(arguments);
        else
            start_from_store(account_keys(0, "100", server), arguments);
        if (!script_names(script, "unregistered"))
            get_ready();
        listen();
    }

    void play(script_steps own) {
        play_script(script_, own,
                    {{"link", [&](auto text) { channel().send(text); }},
                     {"ring", [&](auto) { server.call("100"); }},
                     {"talk", [&](auto) { talk(); }},
                     {"answer",
                      [&](auto status) { server.respond(request_, board::to_int(status), {.body = sdp()}); }},
                     {"wait",
                      [&](auto seconds) {
                          advance(1s * std::clamp(board::to_int(seconds), 0, longest_wait_seconds));
                      }}},
                    [&] { listen(); });
        require_nothing_left();
    }

    void send_hostile(const std::string& datagram, bool encipher) {
        for (const auto& cipher : ciphers)
            cipher.enabled = script_names(script_, cipher.name);
        server.take_other_datagrams();
        server.send(encipher ? zep::encipher_datagram(datagram, password_of) : datagram);
        for (const sip_text& reply : server.take_other_datagrams())
            remember({zep::decipher_datagram(reply.text, password_of).value_or("")});
        for (const auto& cipher : ciphers)
            cipher.enabled = false;
    }

    // A message with its line ends, and with what no fuzzer could guess in the place of each $NAME.
    std::string fill_in(std::string_view message) {
        const bool agent_asked = latest_.status() == 0;
        const std::string to_tag = latest_.tag("To");
        const std::pair<std::string_view, std::string> values[] = {
            {"$AGENT", sip_address().text()},
            {"$PEER", server.address()},
            {"$NEW", std::to_string(++serial_)},
            // The dialog of the agent's latest message.
            {"$CALL", latest_.call_id()},
            {"$AGENT_TAG", agent_asked ? latest_.tag("From") : to_tag},
            {"$PEER_TAG", !agent_asked     ? latest_.tag("From")
                          : to_tag.empty() ? "peer"
                                           : to_tag},
            // The agent's latest transaction as a client, and as a server.
            {"$VIA", request_.header("Via")},
            {"$CSEQ", request_.header("CSeq")},
            {"$PEER_VIA", response_.header("Via")},
        };
        std::string text = crlf(message);
        // Backwards, so that a name goes before the shorter one that it begins with.
        for (auto row = std::rbegin(values); row != std::rend(values); ++row)
            text = replace_all(std::move(text), row->first, row->second);
        return replace_all(text, "$LENGTH", std::to_string(sip_text{text}.body().size()));
    }

private:
    void talk() {
        channel().send("hd");
        channel().send("200");
        listen();
        server.respond(request_, SIP_OK, {.body = sdp()});
    }

    void remember(const sip_text& message) {
        latest_ = message;
        if (message.method() != "ACK")
            (message.status() == 0 ? request_ : response_) = message;
    }

    void listen() {
        for (const sip_text& message : server.take_all())
            remember(message);
        for (const std::string& text : channel().take())
            if (zep::options.gi_old_ui != zep::UI_DIALECT_CCP && !text.starts_with("MSG"))
                require_sound_link_text(text);
    }

    // With the peer silent and the channel hanging up, everything has to run out. Only a call on hold
    // waits for its peer to end it. Time leaps, which spares the retransmissions.
    void require_nothing_left() {
        server.respond_always("REGISTER", SIP_OK);
        server.respond_always("SUBSCRIBE", SIP_OK);
        std::string left;
        for (int round = 0; round < hang_up_rounds; ++round) {
            channel().send("hu");
            require(state() != zep::LS_CONNECTED, "hanging up ends the conversation");
            if (zep::call* held = klist_search(line().st_calls, is_on_hold))
                zep::line_call_ended_by_peer(*held);
            settle();
            clock.advance(65s);
            settle();
            listen();
            if ((left = leftovers()).empty())
                return;
        }
        require(false, "nothing is left in the end", left);
    }

    std::string_view script_;
    int serial_ = 0;
    sip_text latest_;
    sip_text request_;
    sip_text response_;
};

} // namespace

void fuzz_sip(std::string_view input) {
    agent_scene scene(input);
    scene.play({{"sip", [&](auto message) { scene.send_hostile(scene.fill_in(message), true); }},
                {"raw", [&](auto datagram) { scene.send_hostile(std::string(datagram), false); }}});
}

// Apart from the agent, and so much faster. Three bytes choose the cipher and its parameters.
void fuzz_cipher(std::string_view input) {
    if (input.size() < 3)
        return;
    zep::options = {.gi_et263_crypt_t = input[1], .gi_et263_crypt_l = input[2], .gs_rc4_key = "key"};
    ciphers[static_cast<unsigned char>(input[0]) % std::size(ciphers)].enabled = true;

    const std::string datagram(input.substr(3));
    zep::decipher_datagram(datagram, password_of);
    const std::string sent = zep::encipher_datagram(datagram, password_of);
    // One cipher pads with blanks, and one takes no frame as short as a keep-alive's.
    if (sent != datagram && !datagram.starts_with(' ') && datagram.size() >= shortest_message)
        require(zep::decipher_datagram(sent, password_of) == datagram,
                "what is enciphered can be deciphered");
}

void fuzz_agent_link(std::string_view input) {
    agent_scene scene(input);
    scene.play({{"datagram", [&](auto datagram) { scene.channel().send_datagram(datagram); }}});
}

// The data of both steps is the code of the request that is to be answered so, and the answer.
void fuzz_media_reply(std::string_view input) {
    agent_scene scene(input);
    const auto arrange = [&](std::string_view data, bool framed) {
        if (!data.empty())
            scene.media.answer_next(
                static_cast<sim::mg_request>(data[0]),
                {.bytes = framed ? sim::mg_packet(data.substr(1)) : std::string(data.substr(1)),
                 .hang_up = !framed});
    };
    scene.play({{"reply", [&](auto data) { arrange(data, true); }},
                {"last_bytes", [&](auto data) { arrange(data, false); }},
                {"restart", [&](auto) { scene.media.start(); }}});
}

} // namespace test
