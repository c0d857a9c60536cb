#include "mgcodec.h"

#include "log.h"
#include "options.h"

#include <algorithm>
#include <cctype>
#include <span>

namespace zep {
namespace {

// clang-format off
const media_fmt mg_codec_table[] = {
    // name   type  bit/s  clock  bytes/frame  samples/frame  frames/packet  ms/frame
    {"ulaw",    0,  65536, 8000,   8,            8,           20,             1},
    {"alaw",    8,  65536, 8000,   8,            8,           20,             1},
    {"g7231",   4,   6554, 8000,  24,          240,            1,            30},
    {"g729",   18,   8192, 8000,  10,           80,            2,            10},
    {"g729a",  18,   8192, 8000,  10,           80,            2,            10},
    {"g729ab", 18,   8192, 8000,  10,           80,            2,            10},
    {"gsm",     3,  13200, 8000,  33,          160,            1,            20},
};
// clang-format on

bool is_blank(unsigned char c) {
    return std::isspace(c);
}

bool is_token_character(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '!';
}

std::string_view take_while(std::string_view& text, bool (*belongs)(unsigned char)) {
    const auto run = text.substr(0, std::ranges::find_if_not(text, belongs) - text.begin());
    text.remove_prefix(run.size());
    return run;
}

// Tokens are parted by blanks, by one ',' or ':', or both. Anything else gives the empty token that ends
// the list.
std::string_view next_codec_token(std::string_view& text) {
    take_while(text, is_blank);
    const auto token = take_while(text, is_token_character);
    take_while(text, is_blank);
    if (text.starts_with(',') || text.starts_with(':'))
        text.remove_prefix(1);
    return token;
}

const media_fmt* codec_list_find(std::span<const media_fmt> codecs, std::string_view name) {
    const auto found = std::ranges::find(codecs, name, &media_fmt::name);
    return found == codecs.end() ? nullptr : &*found;
}

} // namespace

device_info build_mg_info(int account, std::string_view name) {
    device_info device{.type = "audio", .name = std::string(name)};
    const auto preference = getcfg(strformat("P%d_AUDIO_CODEC_PREFERENCE", account));
    if (!preference) {
        device.fmts.assign(std::begin(mg_codec_table), std::end(mg_codec_table));
        return device;
    }
    std::string_view rest = *preference;
    for (auto token = next_codec_token(rest); !token.empty(); token = next_codec_token(rest)) {
        const media_fmt* row = codec_list_find(mg_codec_table, token);
        if (row && !codec_list_find(device.fmts, token))
            device.fmts.push_back(*row);
    }
    return device;
}

} // namespace zep
