#include "sdp.h"

#include "message.h"

#include "zep/src/log.h"

#include "board/text.h"

#include <algorithm>
#include <cstdint>

namespace zep {
namespace {

using board::iequals;
using board::view;

constexpr std::string_view directions[] = {"sendrecv", "sendonly", "recvonly", "inactive"};

// The library's functions fail only for want of memory.
void check(int result) {
    if (result < 0)
        throw std::bad_alloc();
}

bool is_named(const sdp_attribute_t& attribute, std::string_view name) {
    return iequals(view(attribute.a_att_field), name);
}

sdp_attribute_t* find_direction(const osip_list_t& attributes) {
    for (auto& attribute : list_view<sdp_attribute_t>(attributes))
        if (std::ranges::any_of(directions, [&](auto name) { return is_named(attribute, name); }))
            return &attribute;
    return nullptr;
}

struct rtpmap {
    int payload_type;
    std::string_view encoding;
};

template <class Match>
std::optional<rtpmap> find_rtpmap(const sdp_media_t& media, Match match) {
    for (const auto& attribute : sdp_attributes(media)) {
        const auto [number, encoding] = board::cut(board::trim(view(attribute.a_att_value)), ' ');
        if (!is_named(attribute, "rtpmap") || !encoding)
            continue;
        const rtpmap entry{board::to_int(number), board::trim(*encoding)};
        if (match(entry))
            return entry;
    }
    return std::nullopt;
}

} // namespace

bool has_sdp(const osip_message_t& message) {
    return message_body(message) && message_has_type(message, sdp_content_type);
}

sdp_ptr get_sdp(const osip_message_t& message) {
    if (!has_sdp(message))
        return nullptr;
    // The parser insists on the last line's end, which some peers leave out.
    auto sdp = parse_as<sdp_message_t>(std::string(board::trim(*message_body(message))) + "\r\n");
    if (!sdp)
        LOG_TEXT("sdp errror!");
    return sdp;
}

list_view<sdp_media_t> sdp_medias(const sdp_message_t& sdp) {
    return list_view<sdp_media_t>(sdp.m_medias);
}

list_view<sdp_attribute_t> sdp_attributes(const sdp_media_t& media) {
    return list_view<sdp_attribute_t>(media.a_attributes);
}

bool sdp_media_is(const sdp_media_t& media, std::string_view type) {
    return iequals(view(media.m_media), type);
}

int sdp_port(const sdp_media_t& media) {
    const int port = board::to_int(view(media.m_port));
    return port > 0 && port <= UINT16_MAX ? port : 0;
}

sdp_media_t* sdp_find_media(const sdp_message_t& sdp, std::string_view type) {
    for (auto& media : sdp_medias(sdp))
        if (sdp_port(media) != 0 && (type.empty() || sdp_media_is(media, type)))
            return &media;
    return nullptr;
}

std::string_view sdp_connection_address(const sdp_message_t& sdp, const sdp_media_t* media) {
    if (!media)
        media = sdp_find_media(sdp);
    const sdp_connection_t* own = media ? list_view<sdp_connection_t>(media->c_connections).first() : nullptr;
    const sdp_connection_t* connection = own ? own : sdp.c_connection;
    return connection ? board::trim(view(connection->c_addr)) : "";
}

bool sdp_is_hold(const sdp_message_t& sdp) {
    return sdp_connection_address(sdp, sdp_find_media(sdp, "audio")) == sdp_hold_address;
}

std::optional<std::string_view> sdp_attribute(const sdp_media_t& media, std::string_view name) {
    for (const auto& attribute : sdp_attributes(media))
        if (is_named(attribute, name))
            return board::trim(view(attribute.a_att_value));
    return std::nullopt;
}

std::string_view sdp_encoding(const sdp_media_t& media, int payload_type) {
    const auto entry = find_rtpmap(media, [&](const rtpmap& it) { return it.payload_type == payload_type; });
    return entry ? entry->encoding : "";
}

int sdp_payload_type(const sdp_media_t& media, std::string_view encoding) {
    const auto entry =
        find_rtpmap(media, [&](const rtpmap& it) { return board::istarts_with(it.encoding, encoding); });
    return entry ? entry->payload_type : -1;
}

int get_sdp_payload_type(const sdp_message_t& sdp, std::string_view type, std::string_view encoding) {
    for (const auto& media : sdp_medias(sdp)) {
        const int payload_type = sdp_media_is(media, type) ? sdp_payload_type(media, encoding) : -1;
        if (payload_type >= 0)
            return payload_type;
    }
    return -1;
}

int sdp_get_ptime(const sdp_message_t& sdp) {
    for (const auto& media : sdp_medias(sdp)) {
        const auto ptime = sdp_attribute(media, "ptime");
        if (!sdp_media_is(media, "audio") || !ptime)
            continue;
        LOG_VALUES("ptime = %s", *ptime);
        if (board::to_int(*ptime) > 0)
            return board::to_int(*ptime);
    }
    return 0;
}

namespace {

// The stream that carries the key: the first audio stream in use, since an offer may put other streams first
// and an answer keeps those that it refuses in their place, with port 0 (RFC 3264, 6).
int keyed_media_index(const sdp_message_t& sdp) {
    int index = 0;
    for (const sdp_media_t& media : sdp_medias(sdp)) {
        if (sdp_port(media) != 0 && sdp_media_is(media, "audio"))
            return index;
        ++index;
    }
    return 0;
}

} // namespace

std::optional<std::string_view> sdp_key_method(const sdp_message_t& sdp) {
    const sdp_media_t* keyed = sdp_medias(sdp).at(keyed_media_index(sdp));
    if (!keyed || !keyed->k_key)
        return std::nullopt;
    LOG_VALUES("ls_ktype=%s", keyed->k_key->k_keytype);
    return view(keyed->k_key->k_keytype);
}

sdp_ptr sdp_create() {
    auto sdp = make_record<sdp_message_t>();
    set_text(sdp->v_version, "0");
    check(sdp_message_t_time_descr_add(sdp.get(), osip_text("0"), osip_text("0")));
    return sdp;
}

void sdp_set_origin(sdp_message_t& sdp, std::string_view user, std::string_view version,
                    std::string_view address, std::string_view session_name) {
    // Blanks part the fields of the origin.
    std::string one_word(user);
    std::ranges::replace(one_word, ' ', '_');
    check(sdp_message_o_origin_set(&sdp, osip_text(one_word), osip_text(version), osip_text(version),
                                   osip_text("IN"), osip_text("IP4"), osip_text(address)));
    set_text(sdp.s_name, session_name);
    check(sdp_message_c_connection_add(&sdp, -1, osip_text("IN"), osip_text("IP4"), osip_text(address),
                                       nullptr, nullptr));
}

void sdp_set_key_method(sdp_message_t& sdp, std::string_view method) {
    check(sdp_message_k_key_set(&sdp, keyed_media_index(sdp), osip_text(method), nullptr));
}

sdp_media_t& sdp_add_media(sdp_message_t& sdp, std::string_view type, int port, std::string_view protocol) {
    check(sdp_message_m_media_add(&sdp, osip_text(type), osip_text(std::to_string(port)), nullptr,
                                  osip_text(protocol)));
    return *sdp_medias(sdp).at(sdp_medias(sdp).size() - 1);
}

void sdp_set_port(sdp_media_t& media, int port) {
    set_text(media.m_port, std::to_string(port));
}

void sdp_add_payload(sdp_media_t& media, std::string_view payload) {
    check(osip_list_add(&media.m_payloads, osip_text(payload), -1));
}

void sdp_add_attribute(sdp_media_t& media, std::string_view name, std::string_view value) {
    sdp_attribute_t* attribute = nullptr;
    check(sdp_attribute_init(&attribute));
    set_text(attribute->a_att_field, name);
    if (!value.empty())
        set_text(attribute->a_att_value, value);
    check(osip_list_add(&media.a_attributes, attribute, -1));
}

std::string_view sdp_direction(const sdp_message_t& sdp, const sdp_media_t& media) {
    const sdp_attribute_t* own = find_direction(media.a_attributes);
    const sdp_attribute_t* direction = own ? own : find_direction(sdp.a_attributes);
    return direction ? direction->a_att_field : "sendrecv";
}

void sdp_set_direction(sdp_media_t& media, std::string_view direction) {
    if (sdp_attribute_t* present = find_direction(media.a_attributes))
        set_text(present->a_att_field, direction);
    else
        sdp_add_attribute(media, direction);
}

} // namespace zep
