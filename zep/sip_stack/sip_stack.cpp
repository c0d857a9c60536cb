#include "sip_stack.h"

#include "message.h"
#include "parser.h"
#include "timers.h"

#include "zep/src/log.h"
#include "zep/src/options.h"

#include "board/text.h"

#include <algorithm>

// The library's matching rules (RFC 3261, 17.1.3 and 17.2.3, with those of RFC 2543 for a request without
// the magic cookie). They are exported, but not declared in its headers. 0 for a match.
extern "C" int __osip_transaction_matching_request_osip_to_xist_17_2_3(osip_transaction_t* transaction,
                                                                       osip_message_t* request);
extern "C" int __osip_transaction_matching_response_osip_to_xict_17_1_3(osip_transaction_t* transaction,
                                                                        osip_message_t* response);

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

// Without the queue's lock, as we have one thread.
bool has_queued_event(const osip_transaction_t& transaction) {
    return !list_view<osip_event_t>(transaction.transactionff->queue).empty();
}

// The magic cookie of RFC 3261, 8.1.1.7. A branch without it follows the rules of RFC 2543.
constexpr std::string_view branch_cookie = "z9hG4bK";

std::string branch_key(std::string_view branch) {
    std::string key(branch);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return key;
}

std::string_view branch_of(const osip_via_t* via) {
    return via ? find_param(via->via_params, "branch").value_or("") : "";
}

// The list that the library searches for a received message.
osip_fsm_type_t kind_of_received(const osip_message_t& message) {
    const std::string_view method = message_cseq_method(message);
    if (is_request(message))
        return method == "INVITE" || method == "ACK" ? IST : NIST;
    return method == "INVITE" ? ICT : NICT;
}

bool matches(osip_transaction_t& transaction, osip_message_t& message) {
    return (is_request(message)
                ? __osip_transaction_matching_request_osip_to_xist_17_2_3(&transaction, &message)
                : __osip_transaction_matching_response_osip_to_xict_17_1_3(&transaction, &message)) == 0;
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
    track(*transaction);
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

// The library walks a whole list for each message, ended transactions too. Those with the same branch are
// found here, and the library's own rules choose among them; a branch of the old rules is left to its
// search.
osip_transaction_t* sip_stack::find_transaction(osip_event_t& received) const {
    osip_message_t& message = *received.sip;
    const std::string_view branch = message_branch(message);
    if (!branch.starts_with(branch_cookie))
        return __osip_find_transaction(osip_, &received, 0);
    const osip_fsm_type_t kind = kind_of_received(message);
    osip_transaction_t* first = nullptr;
    const auto [begin, end] = by_branch_.equal_range(branch_key(branch));
    for (auto candidate = begin; candidate != end; ++candidate) {
        osip_transaction_t& transaction = *candidate->second;
        // The first in the library's list, as its search would find.
        if (transaction.ctx_type == kind &&
            (!first || tracked_.at(&transaction).sequence < tracked_.at(first).sequence) &&
            matches(transaction, message))
            first = &transaction;
    }
    return first;
}

// The library refuses an ACK, and a request whose CSeq names another method.
osip_transaction_t* sip_stack::start_server_transaction(osip_event_t& request) {
    LOG_TEXT("new transaction!");
    osip_transaction_t* transaction = osip_create_transaction(osip_, &request);
    if (!transaction)
        return nullptr;
    apply_timer_values(*transaction);
    track(*transaction);
    if (transaction->ctx_type == NIST)
        abandon(*transaction);
    return transaction;
}

void sip_stack::abandon(osip_transaction_t& transaction) {
    abandoned_.push_back({&transaction, tracked_.at(&transaction).sequence, board::now() + abandon_delay});
}

void sip_stack::abandon_cancelled_invite(const osip_message_t& cancel) {
    for (auto& invite : transaction_list(osip_->osip_ict_transactions))
        if (message_branch(*invite.orig_request) == message_branch(cancel))
            abandon(invite);
}

void sip_stack::end_abandoned_transactions() {
    while (!abandoned_.empty() && abandoned_.front().deadline <= board::now()) {
        const abandonment entry = abandoned_.front();
        abandoned_.pop_front();
        if (!is_alive(entry))
            continue;
        if (const auto end_state = end_state_of_waiting(*entry.transaction))
            end_transaction(*entry.transaction, *end_state);
    }
    drop_freed_abandonments();
}

bool sip_stack::is_alive(const abandonment& entry) const {
    const auto found = tracked_.find(entry.transaction);
    return found != tracked_.end() && found->second.sequence == entry.sequence;
}

// Those of freed transactions are left where they are, as finding them would walk the whole queue, and are
// dropped once they reach its front, so that the front always names a transaction that is still there.
void sip_stack::drop_freed_abandonments() {
    while (!abandoned_.empty() && !is_alive(abandoned_.front()))
        abandoned_.pop_front();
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
    refresh_deadline(transaction);
    if (end_handler_)
        end_handler_(transaction);
}

void sip_stack::track(osip_transaction_t& transaction) {
    const auto branch = by_branch_.emplace(branch_key(branch_of(transaction.topvia)), &transaction);
    tracked_.emplace(&transaction, tracked{next_sequence_++, branch, deadlines_.end()});
    refresh_deadline(transaction);
}

void sip_stack::queue_event(osip_transaction_t& transaction, osip_ptr<osip_event_t> event) {
    osip_transaction_add_event(&transaction, event.release());
    mark_pending(transaction);
}

void sip_stack::mark_pending(osip_transaction_t& transaction) {
    pending_.at(transaction.ctx_type).emplace(tracked_.at(&transaction).sequence, &transaction);
}

void sip_stack::refresh_deadline(osip_transaction_t& transaction) {
    tracked& entry = tracked_.at(&transaction);
    if (entry.deadline != deadlines_.end())
        deadlines_.erase(entry.deadline);
    const board::time_point deadline = next_deadline(transaction);
    entry.deadline =
        deadline == board::time_point::max() ? deadlines_.end() : deadlines_.emplace(deadline, &transaction);
}

void sip_stack::free_transaction(osip_transaction_t& transaction) {
    // A request that has not been sent yet belongs to its event.
    if (transaction.state == ICT_PRE_CALLING || transaction.state == NICT_PRE_TRYING)
        transaction.orig_request = nullptr;
    if (const auto entry = tracked_.find(&transaction); entry != tracked_.end()) {
        by_branch_.erase(entry->second.branch);
        if (entry->second.deadline != deadlines_.end())
            deadlines_.erase(entry->second.deadline);
        pending_.at(transaction.ctx_type).erase(entry->second.sequence);
        tracked_.erase(entry);
    }
    drop_freed_abandonments();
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
    for (const osip_fsm_type_t kind : {ICT, NICT, IST, NIST})
        run_pending(kind);
    end_abandoned_transactions();
    end_surplus_transactions(osip_->osip_ist_transactions, IST_TERMINATED);
    end_surplus_transactions(osip_->osip_nist_transactions, NIST_TERMINATED);
}

// Runs the queued events as the library's own loops would, in the order of its lists, but without walking
// every transaction. Its loops for ICT, IST and NIST run only those on the list when they begin, and an event
// that reaches a transaction that they have passed waits for the next turn; ours for NICT runs new ones too.
void sip_stack::run_pending(osip_fsm_type_t kind) {
    auto& pending = pending_.at(kind);
    const std::uint64_t listed_before = next_sequence_;
    for (std::uint64_t after = 0;;) {
        const auto next = pending.upper_bound(after);
        if (next == pending.end() || (kind != NICT && next->first >= listed_before))
            return;
        after = next->first;
        osip_transaction_t& transaction = *next->second;
        while (auto* event = static_cast<osip_event_t*>(osip_fifo_tryget(transaction.transactionff))) {
            if (kind == NICT)
                run_nict_event(transaction, osip_ptr<osip_event_t>(event));
            else
                osip_transaction_execute(&transaction, event);
        }
        pending.erase(after);
        refresh_deadline(transaction);
    }
}

int sip_stack::next_timeout_ms() const {
    for (const auto& pending : pending_)
        for (const auto& [sequence, transaction] : pending)
            if (has_queued_event(*transaction))
                return 0;
    const auto next = deadlines_.empty() ? board::time_point::max() : deadlines_.begin()->first;
    return board::ms_until(abandoned_.empty() ? next : std::min(next, abandoned_.front().deadline));
}

void sip_stack::check_timers() {
    if (deadlines_.empty() || deadlines_.begin()->first > board::now())
        return;
    const inclusive_deadlines inclusive;
    osip_timers_ict_execute(osip_);
    osip_timers_ist_execute(osip_);
    osip_timers_nict_execute(osip_);
    osip_timers_nist_execute(osip_);
    // The library's timers have walked every list, and so may this: each time-out is now a queued event.
    for (const auto* list : transaction_lists())
        for (auto& transaction : transaction_list(*list))
            if (has_queued_event(transaction))
                mark_pending(transaction);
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
