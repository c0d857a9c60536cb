#include "voscrypt.h"

#include "log.h"
#include "rc4.h"

#include "board/bytes.h"
#include "zep/sip_stack/message.h"
#include "zep/sip_stack/parser.h"

// A frame: protocol id, reserved, algorithm and the length of the rest (16 bits each); the identifier's type
// and length (8 bits each); the identifier; the enciphered message.

namespace zep {
namespace {

constexpr std::uint16_t PROTOCOL_ID = 0x4B53; // "KS"
constexpr std::uint16_t ALGORITHM_RC4 = 1;
constexpr char ID_TYPE = 0;
constexpr std::size_t HEADER_SIZE = 8;
constexpr std::size_t ID_OFFSET = HEADER_SIZE + 2;
constexpr std::size_t MAX_ID_LENGTH = 127;

std::string vos_put_header(std::uint16_t length) {
    return board::be16(PROTOCOL_ID) + board::be16(0) + board::be16(ALGORITHM_RC4) + board::be16(length);
}

// The identifier of a frame whose lengths all agree with its size.
std::optional<std::string_view> id_of_frame(std::string_view frame) {
    if (frame.size() < ID_OFFSET || board::read_be16(frame, 0) != PROTOCOL_ID ||
        board::read_be16(frame, 6) != frame.size() - HEADER_SIZE)
        return std::nullopt;
    LOG_VALUES("reserved=%d algorithm=%d id_type=%d", board::read_be16(frame, 2), board::read_be16(frame, 4),
               board::read_u8(frame, HEADER_SIZE));
    const std::size_t id_length = board::read_u8(frame, HEADER_SIZE + 1);
    if (id_length > frame.size() - ID_OFFSET)
        return std::nullopt;
    return frame.substr(ID_OFFSET, id_length);
}

std::optional<std::string> crypt_as(std::string_view id, std::string_view text,
                                    const vos_passwd_lookup& passwd_by_id) {
    const auto password = id.empty() ? std::nullopt : passwd_by_id(id);
    if (!password)
        return std::nullopt;
    std::string result(text);
    rc4_crypt_afresh(*password, result);
    return result;
}

} // namespace

std::string get_vos_id_by_msg(std::string_view message) {
    const message_ptr parsed = osip_message_parse(message);
    if (!parsed) {
        LOG_FAILED();
        return {};
    }
    const osip_from_t* own = is_request(*parsed) ? parsed->from : parsed->to;
    return std::string(address_user(own).substr(0, MAX_ID_LENGTH));
}

std::optional<std::string> vos_encrypt(std::string_view message, const vos_passwd_lookup& passwd_by_id) {
    const std::string id = get_vos_id_by_msg(message);
    const auto enciphered = crypt_as(id, message, passwd_by_id);
    if (!enciphered) {
        LOG_FAILED();
        return std::nullopt;
    }
    const std::string rest = std::string{ID_TYPE, static_cast<char>(id.size())} + id + *enciphered;
    return vos_put_header(rest.size()) + rest;
}

std::optional<std::string> vos_decrypt(std::string_view frame, const vos_passwd_lookup& passwd_by_id) {
    const auto id = id_of_frame(frame);
    if (!id) {
        LOG_FAILED();
        return std::nullopt;
    }
    auto message = crypt_as(*id, frame.substr(ID_OFFSET + id->size()), passwd_by_id);
    if (!message)
        LOG_TEXT("can not get password!");
    return message;
}

} // namespace zep
