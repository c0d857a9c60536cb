#include "coordinator.h"

#include "fxo.h"
#include "log.h"

namespace ata {
namespace {

bool is_slot(int index) {
    return index >= 0 && index < MAX_CHANNELS;
}

} // namespace

int register_channel(coordinator& channels, int index, fxo_channel& channel) {
    if (!is_slot(index) || (channels.slots[index] && channels.slots[index] != &channel))
        return -1;
    channels.slots[index] = &channel;
    return index;
}

int unregister_channel(coordinator& channels, int index) {
    if (!get_channel_by_id(channels, index))
        return -1;
    channels.slots[index] = nullptr;
    return 0;
}

fxo_channel* get_channel_by_id(const coordinator& channels, int id) {
    return is_slot(id) ? channels.slots[id] : nullptr;
}

bool get_login_state_by_line(const coordinator& channels, int id) {
    const fxo_channel* channel = get_channel_by_id(channels, id);
    return channel && channel->login;
}

bool has_login_line(const coordinator& channels) {
    for (const fxo_channel* channel : channels.slots) {
        if (channel && channel->login) {
            LOG_INFO("channel%d login", channel->id);
            return true;
        }
    }
    return false;
}

bool all_lines_idle(const coordinator& channels) {
    return std::all_of(channels.slots.begin(), channels.slots.end(),
                       [](const fxo_channel* channel) { return !channel || channel->hook == ON_HOOK; });
}

void emit_event_to_all_leds(const coordinator& channels, std::string_view event) {
    for (fxo_channel* channel : channels.slots)
        if (channel && channel->led)
            ata_emit_event(*channel->led, event);
}

void emit_event_to_all_channels(const coordinator& channels, int except_id, std::string_view event) {
    for (fxo_channel* channel : channels.slots)
        if (channel && channel->id != except_id)
            ata_emit_event(*channel, event);
}

} // namespace ata
