#pragma once

#include "mgconn.h"
#include "mgproto.h"

#include <array>
#include <memory>

// A line's client of the media daemon. Every request blocks until it is answered, for MG_TIMEOUT at most.

namespace zep {

constexpr int MG_MAX_SESSIONS = 16;
constexpr std::size_t MG_MAX_CHANNELS = 16;

// Names one session, once. When that session is closed or its client is replaced, every operation refuses
// the id, even though a newer session may have the same slot. A default id names none.
struct mg_session_id {
    int slot = -1;
    std::uint64_t serial = 0;

    explicit operator bool() const { return slot >= 0; }
};

enum mg_enable : std::uint8_t { MG_CHANNEL_OFF = 0, MG_CHANNEL_ON = 1, MG_CHANNEL_CONFERENCE = 2 };

// Sends a key by RFC 2833. Its data are the payload type and the key's character.
constexpr std::uint8_t MG_EVENT_DTMF = 6;

struct mg_event {
    std::uint8_t type = 0;
    mg_session_id session;
    int channel = 0;
    std::string data;
};

struct mgcli_session_info {
    mg_session_id id;
    std::vector<channel_info> channels; // as the daemon last described them
};

// To the daemon a session is a connection: it ends, with its channels, when that is closed.
struct mgcli_session {
    board::unique_fd fd; // closed once an exchange has broken off
    mgcli_session_info info;
};

// Destroying a client ends all its sessions.
struct mgcli {
    board::unique_fd fd;
    std::string address;
    media_gateway_info info;
    std::array<std::optional<mgcli_session>, MG_MAX_SESSIONS> sessions;
    std::chrono::milliseconds timeout = MG_TIMEOUT; // of the connections made from now on
};

// Connects to `address` (see mg_connect) and asks the daemon to describe itself; null when that fails.
std::unique_ptr<mgcli> create_mgcli(std::string_view address);

// Every operation takes null for a line that has no client, and fails. Results are 0 or -1 unless noted.

// The daemon has no options and nothing to query.
int mgcli_getopt(const mgcli* client);
int mgcli_setopt(const mgcli* client);
int mgcli_query(const mgcli* client);
const media_gateway_info* mgcli_getinfo(const mgcli* client);

// An id that names none when the daemon cannot be reached or all slots are taken.
mg_session_id mgcli_create_session(mgcli* client);
int mgcli_close_session(mgcli* client, mg_session_id id);
// Whether `id` is a session of this client whose connection has not been seen to break. Logs nothing.
bool mgcli_has_session(const mgcli* client, mg_session_id id);
mgcli_session* mgcli_get_session(mgcli* client, mg_session_id id);
const mgcli_session_info* mgcli_get_session_info(mgcli* client, mg_session_id id);
int mgcli_set_session_attr(mgcli* client, mg_session_id id, std::string_view name, std::string_view value);

// The channel id that the daemon gave, or -1.
int mgcli_open_channel(mgcli* client, mg_session_id id, const channel_info& info);
int mgcli_close_channel(mgcli* client, mg_session_id id, int channel);
// Asks nothing of the daemon. The record is valid until the next request on the session.
const channel_info* mgcli_get_channel_info(mgcli* client, mg_session_id id, int channel);
int mgcli_set_channel_info(mgcli* client, mg_session_id id, int channel, const channel_info& info);
int mgcli_set_channel_enable(mgcli* client, mg_session_id id, int channel, mg_enable enable);
int mgcli_send_event(mgcli* client, const mg_event& event);

} // namespace zep
