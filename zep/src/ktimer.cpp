/*
 * Keeps timers sorted by expiry and fires those whose time has passed, one after another, in
 * ktimer_run. An item counts itself in its client's armed_ until it is destroyed or forgets the
 * client, so a dying client knows whether it has timers to withdraw. While an item fires it is
 * reachable only through `running`, which lets a callback destroy its own client.
 */
#include "ktimer.h"

namespace zep {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A repeating timer that is later than this starts afresh instead of catching up.
constexpr seconds max_catch_up{2};

// Compares whole seconds, so the limit is coarse: 10.9 to 13.0 counts as 3 and is too far, 10.0 to
// 12.9 counts as 2 and is not.
bool is_far_behind(board::time_point expiry, board::time_point now) {
    return std::chrono::floor<seconds>(now) - std::chrono::floor<seconds>(expiry) > max_catch_up;
}

} // namespace

ktimer_client::~ktimer_client() {
    if (armed_ > 0)
        ktimer_reset_all(*timers_, *this);
}

ktimer_item::ktimer_item(ktimer& timers, ktimer_client& client) : arg(&client) {
    client.timers_ = &timers;
    ++client.armed_;
}

ktimer_item::~ktimer_item() {
    forget_client();
}

void ktimer_item::forget_client() {
    if (arg)
        --std::exchange(arg, nullptr)->armed_;
}

void ktimer::arm(int interval_ms, ktimer_item::identity callback, ktimer_client& arg,
                 std::function<int()> fire) {
    auto item = std::make_unique<ktimer_item>(*this, arg);
    item->interval = milliseconds(std::max(interval_ms, 0));
    item->expiry = board::now() + item->interval;
    item->callback = callback;
    item->fire = std::move(fire);
    klist_insert(items, std::move(item));
}

void ktimer::cancel(ktimer_item::identity callback, const ktimer_client& arg) {
    klist_remove_get(items,
                     [&](const ktimer_item& item) { return item.callback == callback && item.arg == &arg; });
}

void ktimer_reset_all(ktimer& timers, const ktimer_client& arg) {
    klist_delete(timers.items, [&](const ktimer_item& item) { return item.arg == &arg; });
    // The running item is not in the list; once it has lost its argument, ktimer_run does not put
    // it back.
    if (timers.running && timers.running->arg == &arg)
        timers.running->forget_client();
}

int ktimer_get_timeout(const ktimer& timers) {
    const ktimer_item* first = klist_first(timers.items);
    return first ? board::ms_until(first->expiry) : -1;
}

void ktimer_run(ktimer& timers) {
    while (!timers.items.empty()) {
        const auto now = board::now();
        if (klist_first(timers.items)->expiry >= now)
            return;

        auto item = klist_pop(timers.items);
        timers.running = item.get();
        const int result = item->fire();
        timers.running = nullptr;

        if (result == KTIMER_AGAIN && item->arg) {
            // Counting from the old expiry avoids drift: with an interval of 1 s, an expiry of
            // 10.0 handled at 10.3 gives 11.0, but handled at 15.0 it gives 16.0.
            item->expiry = (is_far_behind(item->expiry, now) ? now : item->expiry) + item->interval;
            klist_insert(timers.items, std::move(item));
        }
    }
}

} // namespace zep
