#pragma once

#include <array>
#include <string_view>

// The registry through which one channel, or the board, reaches all channels.

namespace ata {

struct fxo_channel;

constexpr int MAX_CHANNELS = 8;

struct coordinator {
    // By channel id; null where there is none.
    std::array<fxo_channel*, MAX_CHANNELS> slots{};
};

// The index, or -1 when it is out of range or another channel's.
int register_channel(coordinator& channels, int index, fxo_channel& channel);
int unregister_channel(coordinator& channels, int index);
fxo_channel* get_channel_by_id(const coordinator& channels, int id);

bool get_login_state_by_line(const coordinator& channels, int id);
bool has_login_line(const coordinator& channels);
bool all_lines_idle(const coordinator& channels);

constexpr int NO_CHANNEL = -1;

void emit_event_to_all_leds(const coordinator& channels, std::string_view event);
void emit_event_to_all_channels(const coordinator& channels, int except_id, std::string_view event);

} // namespace ata
