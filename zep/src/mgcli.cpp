/*
 * Client of the media daemon, which answers one request packet with one reply packet. create_mgcli
 * connects and reads what devices the daemon has; each session then opens a connection of its own,
 * over which its channel, attribute and event requests pass through exchange. The client keeps its
 * sessions in a fixed set of slots, and each session keeps a copy of its channels' records. A
 * record is added, replaced or erased on request only after the daemon has reported success, so
 * the copies follow the daemon's answers and not the caller's wishes.
 */
#include "mgcli.h"

#include "log.h"

#include "board/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace zep {
namespace {

// A daemon describes its devices in as long a packet as it needs.
constexpr std::size_t MAX_HELLO_REPLY = UINT16_MAX;
// Limits the requests, code byte included, and the replies other than the device description.
constexpr std::size_t MAX_SESSION_PACKET = 256;
constexpr std::size_t CHANNEL_ID_SIZE = 4;

// Counts the sessions of all clients, so that no id ever returns.
std::uint64_t last_session_serial = 0;

// Needs a reply of at least one byte, which exchange has checked. The text runs from the code to
// the first NUL or the end of the packet, and loses its control characters before it reaches the
// console.
void print_refusal(mg_command command, std::string_view reply) {
    if (command == MG_CMD_OPEN_CHANNEL)
        LOG_VALUES("%d", static_cast<std::uint8_t>(reply.front()));
    const auto text = board::cut(reply.substr(1), '\0').head;
    std::fprintf(stderr, "%s\n", board::without_controls(text).c_str());
}

// One request and what its reply holds after the code; none unless the daemon reports success.
std::optional<std::string> exchange(board::unique_fd& fd, mg_command command, const std::string& arguments,
                                    std::size_t max_reply = MAX_SESSION_PACKET) {
    const std::string request = static_cast<char>(command) + arguments;
    // Nothing has been sent at this point, so an oversized request leaves the connection usable.
    if (!fd || request.size() > MAX_SESSION_PACKET)
        return std::nullopt;
    const auto reply = mgcli_send_packet(fd.get(), request) < 0 ? std::nullopt : mgcli_recv_packet(fd.get());
    if (!reply) {
        // Requests carry no id, so a reply that came late would pass for that of the next request.
        fd.reset();
        return std::nullopt;
    }
    // A reply did arrive, so requests and replies are still in step and the connection stays open.
    if (reply->empty() || reply->size() > max_reply)
        return std::nullopt;
    // Success is the request's own code plus one: a request with code 4 is granted by a reply that
    // begins with 5, and another code is a refusal.
    if (reply->front() != command + 1) {
        print_refusal(command, *reply);
        return std::nullopt;
    }
    // This may be an empty string, which still means success. Callers therefore test the optional
    // and not its text.
    return reply->substr(1);
}

// Describes a channel to the daemon and gives the daemon's own description. Request and reply both have
// the record after a `head` of the same size.
std::optional<channel_info> exchange_record(mgcli_session& session, mg_command command,
                                            const std::string& head, const channel_info& info) {
    // If the record cannot be encoded, nothing is sent.
    const auto record = encode_channel_info(info);
    const auto reply = record ? exchange(session.fd, command, head + *record) : std::nullopt;
    // Without the size check, substr would throw on a reply shorter than the head.
    if (!reply || reply->size() < head.size())
        return std::nullopt;
    auto input = std::string_view(*reply).substr(head.size());
    return decode_channel_info(input);
}

int fail() {
    LOG_FAILED();
    return -1;
}

void log_gateway_info(const media_gateway_info& info) {
    LOG_VALUES("type: %s", info.name);
    LOG_VALUES("ndev: %d", info.devices.size());
    for (const auto& device : info.devices) {
        LOG_VALUES("#1: %s", device.name);
        for (std::size_t index = 0; index < device.fmts.size(); ++index)
            LOG_VALUES("%d.%s", index, device.fmts[index].name);
    }
}

int mgcli_init(mgcli& client, std::string_view address) {
    LOG_VALUES("mg_addr: %s", address);
    client.address = address;
    client.fd = mg_connect(address, client.timeout);
    LOG_VALUES("mg_addr: %s  socket=%d ", address, client.fd.get());

    // A failed connection needs no test of its own: exchange refuses an empty descriptor, and a
    // missing reply goes to the decoder as empty text.
    const std::string reply = exchange(client.fd, MG_CMD_GET_INFO, "", MAX_HELLO_REPLY).value_or("");
    std::string_view input = reply;
    auto info = decode_media_gateway_info(input);
    if (!info)
        return fail();
    client.info = std::move(*info);
    log_gateway_info(client.info);
    return 0;
}

// For a constant client or a mutable one.
template <class Client>
auto* session_in_slot(Client* client, mg_session_id id) {
    // A slot is reused, but a serial is not. If slot 0 held serial 5 and now holds serial 6, the
    // old id {0, 5} finds nothing.
    auto* slot = client && id && id.slot < MG_MAX_SESSIONS ? &client->sessions[id.slot] : nullptr;
    return slot && *slot && (*slot)->info.id.serial == id.serial ? &**slot : nullptr;
}

// An unknown session is logged as a failure, a null client is not.
mgcli_session* find_session(mgcli* client, mg_session_id id) {
    mgcli_session* session = session_in_slot(client, id);
    if (client && !session)
        LOG_FAILED();
    return session;
}

// Accepts a null session, so callers can pass the result of find_session straight on. The pointer
// leads into the session's channel list and must not be kept after a channel is opened or closed.
channel_info* find_channel(mgcli_session* session, int channel) {
    if (!session)
        return nullptr;
    const auto found = std::ranges::find(session->info.channels, channel, &channel_info::id);
    return found == session->info.channels.end() ? nullptr : &*found;
}

std::string encode_channel_id(int channel) {
    return encode_number(channel, CHANNEL_ID_SIZE);
}

// The count comes first: "ab" with a one-byte count is the byte 2 and then "ab". A text too long
// for one byte makes the request exceed MAX_SESSION_PACKET, so exchange does not send it.
std::string encode_counted(std::string_view bytes, std::size_t count_size) {
    return encode_number(bytes.size(), count_size).append(bytes);
}

} // namespace

std::unique_ptr<mgcli> create_mgcli(std::string_view address) {
    auto client = std::make_unique<mgcli>();
    if (mgcli_init(*client, address) != 0) {
        LOG_FAILED();
        return nullptr;
    }
    return client;
}

int mgcli_getopt(const mgcli*) {
    return -1;
}

int mgcli_setopt(const mgcli*) {
    return -1;
}

int mgcli_query(const mgcli* client) {
    return client ? 0 : -1;
}

const media_gateway_info* mgcli_getinfo(const mgcli* client) {
    return client ? &client->info : nullptr;
}

mg_session_id mgcli_create_session(mgcli* client) {
    if (!client)
        return {};
    // A free slot is sought before connecting, so a full client opens no connection.
    const auto slot = std::ranges::find_if(client->sessions, [](const auto& session) { return !session; });
    auto fd =
        slot == client->sessions.end() ? board::unique_fd() : mg_connect(client->address, client->timeout);
    if (!fd) {
        LOG_FAILED();
        return {};
    }
    // The serial is raised before use, so the first session gets 1.
    const mg_session_id id{static_cast<int>(slot - client->sessions.begin()), ++last_session_serial};
    *slot = mgcli_session{.fd = std::move(fd), .info = {.id = id}};
    LOG_VALUES(RED("ses_id=%d"), id.slot);
    return id;
}

int mgcli_close_session(mgcli* client, mg_session_id id) {
    const mgcli_session* session = find_session(client, id);
    if (!session)
        return -1;
    LOG_VALUES("ses_id=%d", id.slot);
    for ([[maybe_unused]] const auto& channel : session->info.channels)
        LOG_TEXT("mgcli close session");
    // Destroys the session with its channel records and its connection. No request is sent to the
    // daemon for this.
    client->sessions[id.slot].reset();
    return 0;
}

bool mgcli_has_session(const mgcli* client, mg_session_id id) {
    // Asks the slot directly, since find_session would log a missing session as a failure. A
    // session whose connection was dropped after a lost reply also counts as absent, though its
    // slot stays taken until mgcli_close_session.
    const mgcli_session* session = session_in_slot(client, id);
    return session && session->fd;
}

mgcli_session* mgcli_get_session(mgcli* client, mg_session_id id) {
    mgcli_session* session = find_session(client, id);
    if (session)
        LOG_VALUES("session: %d channels: %d", id.slot, session->info.channels.size());
    return session;
}

// The result points into the session and is valid only until that session is closed.
const mgcli_session_info* mgcli_get_session_info(mgcli* client, mg_session_id id) {
    const mgcli_session* session = mgcli_get_session(client, id);
    return session ? &session->info : nullptr;
}

int mgcli_set_session_attr(mgcli* client, mg_session_id id, std::string_view name, std::string_view value) {
    LOG_VALUES(RED("name=%s value=%s"), name, value);
    mgcli_session* session = mgcli_get_session(client, id);
    if (!session)
        return -1;
    if (!exchange(session->fd, MG_CMD_SET_SESSION_ATTR, encode_counted(name, 1) + encode_counted(value, 1))) {
        LOG_CHECKPOINT();
        return -1;
    }
    return 0;
}

int mgcli_open_channel(mgcli* client, mg_session_id id, const channel_info& info) {
    mgcli_session* session = find_session(client, id);
    if (!session)
        return -1;
    auto& channels = session->info.channels;
    // Checked before the daemon is asked, so that it does not open a channel for which there is no
    // room here.
    if (channels.size() >= MG_MAX_CHANNELS)
        return fail();
    LOG_VALUES(RED("%d"), info.id);
    const auto opened = exchange_record(*session, MG_CMD_OPEN_CHANNEL, "", info);
    // A negative id is taken as a failure, because callers read a negative result that way.
    if (!opened || opened->id < 0) {
        LOG_CHECKPOINT();
        return -1;
    }
    // Stores the daemon's description and not the caller's; later calls find the channel by the id
    // in it.
    channels.push_back(*opened);
    LOG_VALUES("channels in session(%d): %d", id.slot, channels.size());
    return opened->id;
}

int mgcli_close_channel(mgcli* client, mg_session_id id, int channel) {
    mgcli_session* session = find_session(client, id);
    // find_channel gives null for an unknown session as well, so the session is not dereferenced
    // in that case.
    if (!find_channel(session, channel) ||
        !exchange(session->fd, MG_CMD_CLOSE_CHANNEL, encode_channel_id(channel)))
        return -1;
    LOG_VALUES("channel_id: %d", channel);
    std::erase_if(session->info.channels, [&](const channel_info& info) { return info.id == channel; });
    return 0;
}

const channel_info* mgcli_get_channel_info(mgcli* client, mg_session_id id, int channel) {
    return find_channel(find_session(client, id), channel);
}

int mgcli_set_channel_info(mgcli* client, mg_session_id id, int channel, const channel_info& info) {
    mgcli_session* session = find_session(client, id);
    if (!session)
        return -1;
    channel_info* cached = find_channel(session, channel);
    if (!cached)
        return fail();
    // The daemon's answer may differ from what was asked, and it is the answer that replaces the
    // cached record. A refusal leaves the record as it was.
    const auto settled = exchange_record(*session, MG_CMD_SET_CHANNEL_INFO, encode_channel_id(channel), info);
    if (!settled)
        return fail();
    *cached = *settled;
    return 0;
}

// The channel is not looked up in the session first, so the daemon judges an unknown number. The
// new setting is not recorded here.
int mgcli_set_channel_enable(mgcli* client, mg_session_id id, int channel, mg_enable enable) {
    mgcli_session* session = find_session(client, id);
    const std::string arguments = encode_channel_id(channel) + encode_number(enable, 1);
    return session && exchange(session->fd, MG_CMD_SET_CHANNEL_ENABLE, arguments) ? 0 : -1;
}

int mgcli_send_event(mgcli* client, const mg_event& event) {
    mgcli_session* session = find_session(client, event.session);
    if (!session)
        return -1;
    // Code, type, channel and count take 1 + 1 + 4 + 2 = 8 bytes, which leaves at most 248 of the
    // 256 for the event's data.
    const std::string arguments =
        encode_number(event.type, 1) + encode_channel_id(event.channel) + encode_counted(event.data, 2);
    if (exchange(session->fd, MG_CMD_SEND_EVENT, arguments))
        return 0;
    // An empty descriptor means that the connection is gone; after a mere refusal it would still
    // be open.
    if (!session->fd)
        LOG_VALUES("sock=%d", client->fd.get());
    return -1;
}

} // namespace zep
