/*
 * Plays a SIP endpoint against the agent over a UDP socket. receive() sorts the datagrams: what is
 * no SIP is set aside, a method with a standing answer is answered at once, and the first copy of
 * anything else queues in waiting_, where the take functions find it. Outgoing requests are
 * composed as text and pass through send(), which settles the rig before it returns. A sip_dialog
 * adds the state of one call, from its Call-ID to its CSeq, and works through a pointer to its
 * peer, which must therefore outlive it.
 */
#include "sip_peer.h"

#include "zep_rig.h"

#include <algorithm>
#include <stdexcept>

namespace test {
namespace {

using board::strformat;

constexpr int first_final_status = 200;
constexpr int first_failure_status = 300;

// Empty when the text has neither a status nor a method, which is how receive() recognises a
// datagram that is no SIP.
std::string summary_of(const sip_text& message) {
    return message.status() != 0 ? std::to_string(message.status()) : message.method();
}

// A re-INVITE already carries the To tag of its dialog, so an empty one marks the start of a call.
bool begins_call(const sip_text& message) {
    return message.method() == "INVITE" && message.tag("To").empty();
}

bool belongs_to(const sip_text& message, std::string_view call_id) {
    return call_id.empty() || message.call_id() == call_id;
}

} // namespace

// The address is read back from the bound socket, since port 0 leaves the choice to the system;
// this relies on socket_ being declared before address_.
sip_peer::sip_peer(zep_rig& rig, std::string_view host, std::uint16_t port)
    : rig_(rig), socket_(bound_socket(board::sock_address::ipv4(board::parse_ipv4(host).value(), port))),
      address_(board::sock_address::of_socket(socket_.get())) {
    // The rig keeps a bare pointer until the destructor erases it, so the rig must outlive the
    // peer.
    rig_.peers_.push_back(this);
}

sip_peer::~sip_peer() {
    std::erase(rig_.peers_, this);
}

bool sip_peer::receive() {
    auto datagram = next_datagram(socket_.get());
    if (!datagram)
        return false;
    sip_text message{std::move(*datagram), rig_.now()};
    // The order matters: only what passes the first two cases is counted. The count is by the full
    // text and outlives the taking, so a repetition that comes after its original was taken is not
    // queued again. A standing answer goes straight to the socket, because send() would settle the
    // rig from within its own reading.
    if (summary_of(message).empty())
        others_.push_back(std::move(message));
    else if (const auto standing = standing_answers_.find(message.method());
             standing != standing_answers_.end())
        board::send_to(socket_.get(), response_to(message, standing->second, {}), rig_.sip_address());
    else if (++times_received_[message.text] == 1)
        waiting_.push_back(std::move(message));
    return true;
}

// Gives the oldest match and keeps the order of the rest. When there is none, the exception lists
// what does wait.
sip_text sip_peer::take(const std::function<bool(const sip_text&)>& match, const std::string& what) {
    const auto found = std::find_if(waiting_.begin(), waiting_.end(), match);
    if (found == waiting_.end()) {
        std::string others;
        for (const auto& message : waiting_)
            others += " " + summary_of(message);
        throw std::runtime_error(strformat("the peer has received no %s; waiting:%s", what, others));
    }
    sip_text message = std::move(*found);
    waiting_.erase(found);
    return message;
}

sip_text sip_peer::take_request(std::string_view method, std::string_view call_id) {
    return take(
        [&](const sip_text& message) { return message.method() == method && belongs_to(message, call_id); },
        std::string(method));
}

sip_text sip_peer::take_response(int status, std::string_view call_id) {
    const auto match = [&](const sip_text& message) {
        // A request has status 0 and so matches neither form. With status 0 asked for, a waiting
        // 180 is passed over and stays queued, while a 200 or a 486 is taken.
        return (status != 0 ? message.status() == status : message.status() >= first_final_status) &&
               belongs_to(message, call_id);
    };
    return take(match, status != 0 ? std::to_string(status) : "final response");
}

bool sip_peer::has_request(std::string_view method) const {
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [&](const sip_text& message) { return message.method() == method; });
}

sip_text sip_peer::await_request(std::string_view method, std::chrono::milliseconds limit) {
    // Running into the limit is not reported here; take_request() then throws.
    rig_.advance_until([&] { return has_request(method); }, limit);
    return take_request(method);
}

std::vector<sip_text> sip_peer::take_all() {
    return std::exchange(waiting_, {});
}

std::vector<std::string> sip_peer::take_summary() {
    std::vector<std::string> summary;
    for (const auto& message : take_all())
        summary.push_back(summary_of(message));
    return summary;
}

std::vector<sip_text> sip_peer::take_other_datagrams() {
    return std::exchange(others_, {});
}

// Counts datagrams with exactly this text; 0 also for requests that a standing answer dealt with,
// as those are not counted.
int sip_peer::times_received(const sip_text& message) const {
    const auto found = times_received_.find(message.text);
    return found == times_received_.end() ? 0 : found->second;
}

void sip_peer::respond(const sip_text& request, int status, const sip_extras& extras) {
    send(response_to(request, status, extras));
}

void sip_peer::respond_always(const std::string& method, int status) {
    if (status == 0) {
        standing_answers_.erase(method);
        return;
    }
    // Set before the backlog is answered: respond() settles the rig, and requests that arrive
    // meanwhile are then answered by receive() instead of prolonging the loop.
    standing_answers_[method] = status;
    while (has_request(method))
        respond(take_request(method), status);
}

sip_text sip_peer::send_request(std::string_view method, std::string_view user, const sip_extras& extras) {
    // Serves as Request-URI and as To. A URI in the extras replaces only the former.
    const std::string uri = strformat("sip:%s@%s", user, rig_.sip_address().text());
    return send_composed(method, uri,
                         {"Via: " + new_via(), strformat("From: <sip:200@%s>;tag=%s", address(), new_token()),
                          strformat("To: <%s>", uri), strformat("Call-ID: %s@peer", new_token()),
                          strformat("CSeq: 1 %s", method)},
                         extras);
}

void sip_peer::send(std::string_view datagram) {
    if (board::send_to(socket_.get(), datagram, rig_.sip_address()) < 0)
        throw std::runtime_error(strformat("the peer cannot send: %m"));
    rig_.settle();
}

sip_dialog sip_peer::call(std::string_view user, const sip_extras& extras) {
    sip_dialog dialog(*this);
    dialog.invite = send_request("INVITE", user, extras);
    // Taken from the request as composed, so that later requests of the call repeat its headers.
    // The To has no tag until take_response() learns it.
    dialog.call_id = dialog.invite.call_id();
    dialog.local = dialog.invite.header("From");
    dialog.remote = dialog.invite.header("To");
    dialog.target = dialog.invite.uri();
    dialog.cseq = dialog.invite.cseq();
    return dialog;
}

bool sip_peer::has_new_call() const {
    return std::any_of(waiting_.begin(), waiting_.end(), begins_call);
}

sip_dialog sip_peer::take_call() {
    sip_dialog dialog(*this);
    dialog.invite = take(begins_call, "new INVITE");
    dialog.call_id = dialog.invite.call_id();
    // The roles are swapped for a callee: our side is the caller's To with our tag, the remote
    // side its From. As cseq stays 0, our first own request has number 1.
    dialog.local = own_to_header(dialog.invite);
    dialog.remote = dialog.invite.header("From");
    dialog.target = uri_of(dialog.invite.header("Contact"));
    return dialog;
}

sip_text sip_peer::send_composed(std::string_view method, std::string_view uri,
                                 std::vector<std::string> headers, const sip_extras& extras) {
    headers.push_back(contact());
    headers.emplace_back("Max-Forwards: 70");
    const std::string start_line = strformat("%s %s SIP/2.0", method, extras.uri.empty() ? uri : extras.uri);
    sip_text request{compose_sip(start_line, std::move(headers), extras), rig_.now()};
    send(request.text);
    return request;
}

std::string sip_peer::response_to(const sip_text& request, int status, const sip_extras& extras) const {
    std::vector<std::string> headers;
    for (const char* name : {"Via", "From", "Call-ID", "CSeq"})
        for (const auto& value : request.headers(name))
            headers.push_back(strformat("%s: %s", name, value));
    // A 100 goes out without our tag, so it creates no dialog; any other response carries it.
    headers.push_back("To: " + (status == SIP_TRYING ? request.header("To") : own_to_header(request)));
    if (request.method() == "INVITE" && status < first_failure_status)
        headers.push_back(contact());
    return compose_sip(strformat("SIP/2.0 %d Reason", status), std::move(headers), extras);
}

// The tag is the same in every response to one caller.
std::string sip_peer::own_to_header(const sip_text& request) const {
    if (!request.tag("To").empty())
        return request.header("To");
    // Derived from the caller's tag instead of being stored: a From tag of abc gives toabc. So
    // take_call() knows the tag before any response has been sent.
    return strformat("%s;tag=to%s", request.header("To"), request.tag("From"));
}

std::string sip_peer::contact() const {
    return strformat("Contact: <sip:200@%s>", address());
}

std::string sip_peer::new_via() {
    // A new branch makes a new transaction; the prefix is the magic cookie of RFC 3261.
    return strformat("SIP/2.0/UDP %s;branch=z9hG4bK%s", address(), new_token());
}

std::string sip_peer::new_token() {
    // The counter is shared by branches, tags and Call-IDs: the third token of a peer on port 5070
    // is 5070-3.
    return strformat("%d-%d", address_.port(), ++tokens_);
}

sip_text sip_dialog::take_request(std::string_view method) {
    sip_text request = peer_->take_request(method, call_id);
    // answer() responds to this copy, so it must follow a re-INVITE.
    if (method == "INVITE")
        invite = request;
    return request;
}

sip_text sip_dialog::take_response(int status) {
    sip_text response = peer_->take_response(status, call_id);
    // Only an answer to an INVITE that bears a To tag changes the dialog; a plain 100 or the 200
    // to a BYE leaves it alone.
    if (response.cseq_method() != "INVITE" || response.tag("To").empty())
        return response;
    remote = response.header("To");
    if (response.status() < first_failure_status && !response.header("Contact").empty())
        target = uri_of(response.header("Contact"));
    // ack() chooses its form by this status, which a provisional response does not touch.
    if (response.status() >= first_final_status)
        final_status_ = response.status();
    return response;
}

void sip_dialog::answer(int status, const sip_extras& extras) {
    peer_->respond(invite, status, extras);
}

sip_text sip_dialog::respond_to(std::string_view method, int status, const sip_extras& extras) {
    sip_text request = take_request(method);
    peer_->respond(request, status, extras);
    return request;
}

sip_text sip_dialog::send(std::string_view method, const sip_extras& extras) {
    // The number goes up with each call, so ACK and CANCEL, which must repeat the INVITE's number,
    // have functions of their own.
    sip_text request = send_with(method, target, peer_->new_via(), remote, ++cseq, extras);
    if (method == "INVITE")
        invite = request;
    return request;
}

// The ACK for a failure belongs to the INVITE's transaction; that for a 2xx does not (RFC 3261, 17.1.1.3).
sip_text sip_dialog::ack(const sip_extras& extras) {
    if (final_status_ >= first_failure_status)
        return send_with("ACK", invite.uri(), invite.header("Via"), remote, invite.cseq(), extras);
    // The number is the INVITE's, not the counter: after INVITE 1 and a further request 2, the ACK
    // still says 1.
    return send_with("ACK", target, peer_->new_via(), remote, invite.cseq(), extras);
}

sip_text sip_dialog::cancel() {
    // Repeats the INVITE's own To rather than remote, which may have gained a tag from a 180 by
    // now; the Via must also be the same for the CANCEL to find its INVITE.
    return send_with("CANCEL", invite.uri(), invite.header("Via"), invite.header("To"), invite.cseq(), {});
}

sip_text sip_dialog::send_with(std::string_view method, std::string_view uri, std::string_view via,
                               std::string_view to, int number, const sip_extras& extras) {
    return peer_->send_composed(method, uri,
                                {strformat("Via: %s", via), "From: " + local, strformat("To: %s", to),
                                 "Call-ID: " + call_id, strformat("CSeq: %d %s", number, method)},
                                extras);
}

} // namespace test
