#pragma once

#include "owners.h"

#include "board/clock.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace zep {

// Where a datagram goes. The host is a name or a dotted address.
struct sip_destination {
    std::string host;
    int port = 0;

    bool operator==(const sip_destination&) const = default;
};

// The library's four transaction machines, on the board's clock. It owns every transaction until
// free_transaction(), ended ones too, and frees those that are left when it goes.
//
// Handlers run only inside osip_transaction_loop(). They may start transactions and queue messages, but
// must not free a transaction.
class sip_stack {
public:
    using message_handler = std::function<void(osip_transaction_t&, osip_message_t&)>;
    using end_handler = std::function<void(osip_transaction_t&)>;
    // Gets the destination that the library proposes, and returns 0, or -1 to end the transaction. What it
    // changes in a request does not reach the retransmissions.
    using send_handler = std::function<int(osip_transaction_t&, osip_message_t&, const sip_destination&)>;

    sip_stack();
    sip_stack(const sip_stack&) = delete;
    sip_stack& operator=(const sip_stack&) = delete;
    ~sip_stack();

    void on_message(osip_message_callback_type_t type, message_handler handler);
    void on_end(end_handler handler) { end_handler_ = std::move(handler); }
    void on_send(send_handler handler) { send_handler_ = std::move(handler); }

    // A new client transaction, of the kind that the method needs, with the request queued on it. Its
    // `orig_request` is set at once. Null for a null request, and when the library refuses it.
    osip_transaction_t* send_request(message_ptr request);

    // Queues a response on a server transaction; -1 for a null response.
    int send_response(osip_transaction_t& transaction, message_ptr response);

    // Queues a received message, which has passed has_mandatory_headers(), on its transaction. A request
    // that has none gets a new one, unless it is an ACK. False when the message was dropped.
    bool receive(message_ptr message);

    // Ends a transaction that is then still without a final response, 32 s from now. The stack does this
    // itself for a received request other than INVITE, and for an INVITE that we cancel.
    void abandon(osip_transaction_t& transaction);

    void free_transaction(osip_transaction_t& transaction);
    int transaction_count() const;

    // Whether something is still to be sent, a request of ours awaits its final response, or a final
    // response of ours to an INVITE awaits its ACK.
    bool awaits_answers() const;

    // The steps of the main loop: run what is queued; milliseconds until there is work again (0 while
    // anything is queued); queue the time-outs that are due.
    void osip_transaction_loop();
    int next_timeout_ms() const;
    void check_timers();

private:
    struct abandonment {
        osip_transaction_t* transaction;
        std::uint64_t sequence; // tells a freed transaction from a new one at the same address
        board::time_point deadline;
    };

    using deadline_order = std::multimap<board::time_point, osip_transaction_t*>;
    using branch_index = std::multimap<std::string, osip_transaction_t*>;

    // What we keep of each transaction beside the library's lists.
    struct tracked {
        std::uint64_t sequence; // the library appends to its lists, so this is their order too
        branch_index::iterator branch;
        deadline_order::iterator deadline; // deadlines_.end() while no timer runs
    };

    static sip_stack& of(const osip_transaction_t& transaction);
    static int pass_to_send_handler(osip_transaction_t* transaction, osip_message_t* message, char* host,
                                    int port, int socket);

    std::array<const osip_list_t*, 4> transaction_lists() const;
    std::vector<osip_transaction_t*> transactions() const;
    osip_transaction_t* find_transaction(osip_event_t& received) const;
    osip_transaction_t* start_server_transaction(osip_event_t& request);
    void track(osip_transaction_t& transaction);
    void queue_event(osip_transaction_t& transaction, osip_ptr<osip_event_t> event);
    void mark_pending(osip_transaction_t& transaction);
    void refresh_deadline(osip_transaction_t& transaction);
    void run_pending(osip_fsm_type_t kind);
    void abandon_cancelled_invite(const osip_message_t& cancel);
    void end_abandoned_transactions();
    bool is_alive(const abandonment& entry) const;
    void drop_freed_abandonments();
    void end_surplus_transactions(const osip_list_t& list, state_t end_state);
    void end_transaction(osip_transaction_t& transaction, state_t end_state);

    osip_t* osip_ = nullptr;
    std::array<message_handler, OSIP_MESSAGE_CALLBACK_COUNT> message_handlers_;
    end_handler end_handler_;
    send_handler send_handler_;
    std::deque<abandonment> abandoned_; // the first to end is in front
    std::unordered_map<const osip_transaction_t*, tracked> tracked_;
    branch_index by_branch_; // by the branch of the top Via, in lower case
    deadline_order deadlines_;
    // Of each kind, by sequence: those that may have queued events.
    std::array<std::map<std::uint64_t, osip_transaction_t*>, 4> pending_;
    std::uint64_t next_sequence_ = 1;
};

} // namespace zep
