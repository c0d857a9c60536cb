#include "sip_stack.h"

#include "message.h"
#include "parser.h"
#include "timers.h"

#include "zep/src/log.h"
#include "zep/src/options.h"

#include "board/text.h"

#include <algorithm>

namespace zep {
namespace {

using namespace std::chrono_literals;

// 64 times the standard T1: by then the peer has given up too (RFC 3261, 9.1 and 17.1.2.2).
constexpr auto abandon_delay = 32s;

// Of each kind. Far more than eight lines need, and few enough for a small board to keep and to search.
constexpr int max_server_transactions = 128;

using transaction_list = list_view<osip_transaction_t>;

type_t event_type_of_received(const osip_message_t& message) {
    if (is_request(&message, "INVITE"))
        return RCV_REQINVITE;
    if (is_request(&message, "ACK"))
        return RCV_REQACK;
    if (is_request(message))
        return RCV_REQUEST;
    if (MSG_IS_STATUS_1XX(&message))
        return RCV_STATUS_1XX;
    return MSG_IS_STATUS_2XX(&message) ? RCV_STATUS_2XX : RCV_STATUS_3456XX;
}

// The library makes the events of received messages only while it parses them, which we do ourselves.
osip_ptr<osip_event_t> event_of(message_ptr message) {
    osip_ptr<osip_event_t> event(osip_new_outgoing_sipmessage(message.get()));
    if (event)
        event->sip = message.release();
    return event;
}

void queue_event(osip_transaction_t& transaction, osip_ptr<osip_event_t> event) {
    osip_transaction_add_event(&transaction, event.release());
}

// Without the queue's lock, as we have one thread.
bool has_queued_event(const osip_transaction_t& transaction) {
    return !list_view<osip_event_t>(transaction.transactionff->queue).empty();
}

bool has_queued_events(const osip_list_t* list) {
    const transaction_list all(*list);
    return std::any_of(all.begin(), all.end(), has_queued_event);
}

std::size_t hash_of_branch(const osip_message_t& message) {
    return std::hash<std::string_view>()(message_branch(message));
}

// The state in which a transaction that is waiting for its final response would end.
std::optional<state_t> end_state_of_waiting(const osip_transaction_t& transaction) {
    switch (transaction.state) {
    case ICT_CALLING:
    case ICT_PROCEEDING:
        return ICT_TERMINATED;
    case IST_PROCEEDING:
        return IST_TERMINATED;
    case NIST_TRYING:
    case NIST_PROCEEDING:
        return NIST_TERMINATED;
    default:
        return std::nullopt;
    }
}

} // namespace

sip_stack::sip_stack() {
    prepare_library();
    if (osip_init(&osip_) != OSIP_SUCCESS)
        throw std::bad_alloc();
    osip_set_application_context(osip_, this);
    osip_set_cb_send_message(osip_, pass_to_send_handler);
    for (int kind = 0; kind < OSIP_KILL_CALLBACK_COUNT; ++kind)
        osip_set_kill_transaction_callback(osip_, kind, [](int, osip_transaction_t* transaction) {
            if (const auto& handler = of(*transaction).end_handler_)
                handler(*transaction);
        });
}

sip_stack::~sip_stack() {
    for (auto* transaction : transactions())
        free_transaction(*transaction);
    osip_release(osip_);
}

void sip_stack::on_message(osip_message_callback_type_t type, message_handler handler) {
    message_handlers_.at(type) = std::move(handler);
    osip_set_message_callback(osip_, type,
                              [](int kind, osip_transaction_t* transaction, osip_message_t* message) {
                                  if (message)
                                      of(*transaction).message_handlers_.at(kind)(*transaction, *message);
                              });
}

osip_transaction_t* sip_stack::send_request(message_ptr request) {
    if (!request)
        return nullptr;
    const osip_fsm_type_t kind = is_request(request.get(), "INVITE") ? ICT : NICT;
    auto event = event_of(std::move(request));
    osip_transaction_t* transaction = nullptr;
    if (!event || osip_transaction_init(&transaction, kind, osip_, event->sip) != OSIP_SUCCESS)
        return nullptr;
    apply_timer_values(*transaction);
    if (is_request(event->sip, "CANCEL"))
        abandon_cancelled_invite(*event->sip);
    transaction->orig_request = event->sip;
    queue_event(*transaction, std::move(event));
    return transaction;
}

int sip_stack::send_response(osip_transaction_t& transaction, message_ptr response) {
    auto event = response ? event_of(std::move(response)) : nullptr;
    if (!event)
        return -1;
    queue_event(transaction, std::move(event));
    return 0;
}

bool sip_stack::receive(message_ptr message) {
    auto event = event_of(std::move(message));
    if (!event)
        return false;
    event->type = event_type_of_received(*event->sip);
    osip_transaction_t* transaction = find_transaction(*event);
    if (!transaction) {
        LOG_VALUES("no transaction found! type = %d", event->type);
        transaction = is_request(*event->sip) ? start_server_transaction(*event) : nullptr;
    }
    if (transaction)
        queue_event(*transaction, std::move(event));
    return transaction != nullptr;
}

// A request has the branch of its transaction, by the old rules too (RFC 3261, 17.2.3). So a new one is
// spared the library's search, which is slow.
osip_transaction_t* sip_stack::find_transaction(osip_event_t& received) const {
    const auto same_branch =
        std::ranges::find(server_branches_, hash_of_branch(*received.sip), &branch_digest::hash);
    if (is_request(*received.sip) && same_branch == server_branches_.end())
        return nullptr;
    return __osip_find_transaction(osip_, &received, 0);
}

// The library refuses an ACK, and a request whose CSeq names another method.
osip_transaction_t* sip_stack::start_server_transaction(osip_event_t& request) {
    LOG_TEXT("new transaction!");
    osip_transaction_t* transaction = osip_create_transaction(osip_, &request);
    if (!transaction)
        return nullptr;
    apply_timer_values(*transaction);
    server_branches_.push_back({transaction, hash_of_branch(*request.sip)});
    if (transaction->ctx_type == NIST)
        abandon(*transaction);
    return transaction;
}

void sip_stack::abandon(osip_transaction_t& transaction) {
    abandoned_.push_back({&transaction, board::now() + abandon_delay});
}

void sip_stack::abandon_cancelled_invite(const osip_message_t& cancel) {
    for (auto& invite : transaction_list(osip_->osip_ict_transactions))
        if (message_branch(*invite.orig_request) == message_branch(cancel))
            abandon(invite);
}

void sip_stack::end_abandoned_transactions() {
    while (!abandoned_.empty() && abandoned_.front().deadline <= board::now()) {
        osip_transaction_t& transaction = *abandoned_.front().transaction;
        abandoned_.pop_front();
        if (const auto end_state = end_state_of_waiting(transaction))
            end_transaction(transaction, *end_state);
    }
}

// A flood would fill the memory with transactions that only wait for repetitions of their request. The oldest
// of those make room; an INVITE that is still ringing never does.
void sip_stack::end_surplus_transactions(const osip_list_t& list, state_t end_state) {
    int surplus = osip_list_size(&list) - max_server_transactions;
    for (auto& transaction : transaction_list(list)) {
        if (surplus <= 0)
            return;
        if (transaction.state == IST_PROCEEDING || has_queued_event(transaction))
            continue;
        if (transaction.state != end_state)
            end_transaction(transaction, end_state);
        --surplus;
    }
}

void sip_stack::end_transaction(osip_transaction_t& transaction, state_t end_state) {
    transaction.state = end_state;
    if (end_handler_)
        end_handler_(transaction);
}

void sip_stack::free_transaction(osip_transaction_t& transaction) {
    // A request that has not been sent yet belongs to its event.
    if (transaction.state == ICT_PRE_CALLING || transaction.state == NICT_PRE_TRYING)
        transaction.orig_request = nullptr;
    const auto is_its = [&](const auto& entry) { return entry.transaction == &transaction; };
    std::erase_if(abandoned_, is_its);
    std::erase_if(server_branches_, is_its);
    osip_remove_transaction(osip_, &transaction);
    osip_transaction_free2(&transaction);
}

int sip_stack::transaction_count() const {
    return static_cast<int>(transactions().size());
}

bool sip_stack::awaits_answers() const {
    return std::ranges::any_of(transactions(), [](const osip_transaction_t* transaction) {
        switch (transaction->state) {
        case ICT_PRE_CALLING:
        case ICT_CALLING:
        case ICT_PROCEEDING:
        case NICT_PRE_TRYING:
        case NICT_TRYING:
        case NICT_PROCEEDING:
        case IST_COMPLETED:
            return true;
        default:
            return has_queued_event(*transaction);
        }
    });
}

void sip_stack::osip_transaction_loop() {
    osip_ict_execute(osip_);
    run_nict_queues();
    // These two lists can be long, and the library copies and locks all that is on them.
    if (has_queued_events(&osip_->osip_ist_transactions))
        osip_ist_execute(osip_);
    if (has_queued_events(&osip_->osip_nist_transactions))
        osip_nist_execute(osip_);
    end_abandoned_transactions();
    end_surplus_transactions(osip_->osip_ist_transactions, IST_TERMINATED);
    end_surplus_transactions(osip_->osip_nist_transactions, NIST_TERMINATED);
}

void sip_stack::run_nict_queues() {
    for (auto& transaction : transaction_list(osip_->osip_nict_transactions))
        while (auto* event = static_cast<osip_event_t*>(osip_fifo_tryget(transaction.transactionff)))
            run_nict_event(transaction, osip_ptr<osip_event_t>(event));
}

int sip_stack::next_timeout_ms() const {
    if (std::ranges::any_of(transaction_lists(), has_queued_events))
        return 0;
    const auto next = next_timer();
    return board::ms_until(abandoned_.empty() ? next : std::min(next, abandoned_.front().deadline));
}

// The library's own search locks each transaction and reads the clock for each timer. With the transactions
// that linger after their response, that took longer than answering a request.
board::time_point sip_stack::next_timer() const {
    auto next = board::time_point::max();
    for (const auto* list : transaction_lists())
        for (const auto& transaction : transaction_list(*list))
            next = std::min(next, next_deadline(transaction));
    return next;
}

void sip_stack::check_timers() {
    if (next_timer() > board::now())
        return;
    const inclusive_deadlines inclusive;
    osip_timers_ict_execute(osip_);
    osip_timers_ist_execute(osip_);
    osip_timers_nict_execute(osip_);
    osip_timers_nist_execute(osip_);
}

sip_stack& sip_stack::of(const osip_transaction_t& transaction) {
    return *static_cast<sip_stack*>(osip_get_application_context(static_cast<osip_t*>(transaction.config)));
}

int sip_stack::pass_to_send_handler(osip_transaction_t* transaction, osip_message_t* message, char* host,
                                    int port, int) {
    const send_handler& handler = of(*transaction).send_handler_;
    if (!handler)
        return -1;
    const sip_destination proposed{std::string(board::view(host)), port};
    if (!is_request(*message) || message_routes(*message).empty())
        return handler(*transaction, *message, proposed);

    // Rewriting a request for a strict router twice would spoil it, so the handler gets a copy each time.
    const message_ptr copy = clone_of(message);
    if (!copy)
        return -1;
    if (is_request(message, "ACK") && options.gi_disable_route_field)
        while (list_take<osip_route_t>(copy->routes, 0)) {
        }
    return handler(*transaction, *copy, proposed);
}

std::array<const osip_list_t*, 4> sip_stack::transaction_lists() const {
    return {&osip_->osip_ict_transactions, &osip_->osip_nict_transactions, &osip_->osip_ist_transactions,
            &osip_->osip_nist_transactions};
}

std::vector<osip_transaction_t*> sip_stack::transactions() const {
    std::vector<osip_transaction_t*> all;
    for (const auto* list : transaction_lists())
        for (auto& transaction : transaction_list(*list))
            all.push_back(&transaction);
    return all;
}

} // namespace zep
