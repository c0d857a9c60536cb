#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

// One target for each way into the two programs. A target gives hostile input to the real code, and throws
// when that breaks a rule which the sanitizers do not know.

namespace test {

// agent_targets.cpp
void fuzz_sip(std::string_view input);
void fuzz_cipher(std::string_view input);
void fuzz_agent_link(std::string_view input);
void fuzz_media_reply(std::string_view input);

// network_targets.cpp
void fuzz_sip_text(std::string_view input);
void fuzz_stun(std::string_view input);
void fuzz_relay(std::string_view input);
void fuzz_dns(std::string_view input);

// controller_targets.cpp
void fuzz_controller_link(std::string_view input);
void fuzz_module(std::string_view input);
void fuzz_sms_service(std::string_view input);
void fuzz_group(std::string_view input);
void fuzz_pdu(std::string_view input);
void fuzz_dial_plan(std::string_view input);

// The live controller serves one input after another, until this ends it.
void forget_earlier_inputs();

struct fuzz_target {
    const char* name; // also that of its folder in corpus/
    void (*run)(std::string_view input);
};

constexpr fuzz_target fuzz_targets[] = {
    {"agent_link", fuzz_agent_link},
    {"cipher", fuzz_cipher},
    {"controller_link", fuzz_controller_link},
    {"dial_plan", fuzz_dial_plan},
    {"dns", fuzz_dns},
    {"group", fuzz_group},
    {"media_reply", fuzz_media_reply},
    {"module", fuzz_module},
    {"pdu", fuzz_pdu},
    {"relay", fuzz_relay},
    {"sip", fuzz_sip},
    {"sip_text", fuzz_sip_text},
    {"sms_service", fuzz_sms_service},
    {"stun", fuzz_stun},
};

// Throws unless the rule holds.
void require(bool holds, std::string_view rule, std::string_view evidence = {});
bool has_controls(std::string_view text);

// A link text is one line without control characters, or the other end might take it for two commands. Only
// a short message has more lines.
void require_sound_link_text(std::string_view text);

// The input of a live program is a script. Its first line names settings. Each step after that is "\n@", the
// step's name, one blank or line feed, and its data. What names no step is passed over.
struct script_step {
    std::string_view name;
    std::function<void(std::string_view data)> take;
};
using script_steps = std::initializer_list<script_step>;

bool script_names(std::string_view script, std::string_view setting);
void play_script(std::string_view script, script_steps own, script_steps common,
                 const std::function<void()>& after_each);

} // namespace test
