#pragma once

#include "sip_text.h"

#include "board/net.h"
#include "board/unique_fd.h"

#include <functional>
#include <map>
#include <optional>

namespace test {

class sip_dialog;
class zep_rig;

// A server or phone that the agent talks to, on a loopback UDP socket. The agent has dealt with whatever is
// sent by the time the function returns. What arrives waits until it is taken, in any order; a repetition of
// it is only counted. Taking what is not there throws.
class sip_peer {
public:
    // Any address of 127.0.0.0/8 will do. Port 0 is a free one.
    explicit sip_peer(zep_rig& rig, std::string_view host = "127.0.0.1", std::uint16_t port = 0);
    sip_peer(const sip_peer&) = delete;
    sip_peer& operator=(const sip_peer&) = delete;
    ~sip_peer();

    std::string address() const { return address_.text(); }

    // The oldest of that kind, of the given call or of any. Status 0 stands for any final response.
    sip_text take_request(std::string_view method, std::string_view call_id = {});
    sip_text take_response(int status = 0, std::string_view call_id = {});
    bool has_request(std::string_view method) const;

    // Lets time pass until such a request has come.
    sip_text await_request(std::string_view method, std::chrono::milliseconds limit = std::chrono::hours(2));

    // All SIP that waits, and the same as methods and statuses: {"100", "180", "BYE"}.
    std::vector<sip_text> take_all();
    std::vector<std::string> take_summary();
    // What was no SIP, with its repetitions: keep-alives, STUN, cipher text.
    std::vector<sip_text> take_other_datagrams();
    int times_received(const sip_text& message) const;

    void respond(const sip_text& request, int status, const sip_extras& extras = {});
    // From now on such requests are answered as they come, and not kept. Status 0 ends that.
    void respond_always(const std::string& method, int status);

    // A request from the user "200" outside any dialog. An INVITE's is better made with call().
    sip_text send_request(std::string_view method, std::string_view user, const sip_extras& extras = {});
    void send(std::string_view datagram);

    // Calls a user of the agent, and takes the agent's next call.
    sip_dialog call(std::string_view user, const sip_extras& extras = {.body = sdp()});
    sip_dialog take_call();
    bool has_new_call() const;

    // For the rig: reads the socket. False when there was nothing.
    bool receive();

private:
    friend class sip_dialog;

    sip_text take(const std::function<bool(const sip_text&)>& match, const std::string& what);
    sip_text send_composed(std::string_view method, std::string_view uri, std::vector<std::string> headers,
                           const sip_extras& extras);
    std::string response_to(const sip_text& request, int status, const sip_extras& extras) const;
    std::string own_to_header(const sip_text& request) const;
    std::string contact() const;
    std::string new_via();
    std::string new_token();

    zep_rig& rig_;
    board::unique_fd socket_;
    board::sock_address address_;
    std::vector<sip_text> waiting_;
    std::vector<sip_text> others_;
    std::map<std::string, int> times_received_;
    std::map<std::string, int> standing_answers_;
    int tokens_ = 0;
};

// The peer's side of one call, as caller or as callee. It sees only the messages of its own Call-ID.
class sip_dialog {
public:
    sip_text take_request(std::string_view method);
    sip_text take_response(int status = 0);

    // Responds to the agent's latest INVITE that has been taken, and takes another request to respond to it.
    void answer(int status, const sip_extras& extras = {});
    sip_text respond_to(std::string_view method, int status = 200, const sip_extras& extras = {});

    // Any request within the dialog, a re-INVITE too.
    sip_text send(std::string_view method, const sip_extras& extras = {});

    // Both are for the peer's latest INVITE; the ACK for the final response to it, once that has been taken.
    sip_text ack(const sip_extras& extras = {});
    sip_text cancel();

    sip_text invite; // the latest, of either side
    std::string call_id;
    std::string local;  // the From of the peer's requests
    std::string remote; // their To
    std::string target; // their Request-URI
    int cseq = 0;       // of the latest of them

private:
    friend class sip_peer;

    explicit sip_dialog(sip_peer& peer) : peer_(&peer) {}
    sip_text send_with(std::string_view method, std::string_view uri, std::string_view via,
                       std::string_view to, int number, const sip_extras& extras);

    sip_peer* peer_;
    int final_status_ = 0;
};

} // namespace test
