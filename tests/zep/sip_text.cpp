#include "sip_text.h"

#include "board/format.h"
#include "board/text.h"

#include <algorithm>
#include <map>

namespace test {
namespace {

using board::cut;
using board::strformat;

constexpr std::string_view version = "SIP/2.0";
constexpr std::string_view end_of_headers = "\r\n\r\n";

std::string word_of(const std::string& text, std::size_t index) {
    const auto words = board::split(text, " ");
    return index < words.size() ? std::string(words[index]) : "";
}

bool is_named(std::string_view header_line, std::string_view name) {
    return board::iequals(cut(header_line, ':').head, name);
}

} // namespace

std::string sip_text::start_line() const {
    return std::string(cut(text, '\r').head);
}

std::string sip_text::method() const {
    return start_line().ends_with(version) ? word_of(start_line(), 0) : "";
}

std::string sip_text::uri() const {
    return method().empty() ? "" : word_of(start_line(), 1);
}

int sip_text::status() const {
    return text.starts_with(version) ? board::to_int(word_of(start_line(), 1)) : 0;
}

std::string sip_text::header(std::string_view name) const {
    const auto all = headers(name);
    return all.empty() ? "" : all.front();
}

std::vector<std::string> sip_text::headers(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto line : board::split(std::string_view(text).substr(0, text.find(end_of_headers)), "\r\n"))
        if (is_named(line, name))
            values.emplace_back(board::trim(cut(line, ':').tail.value_or("")));
    return values;
}

int sip_text::cseq() const {
    return board::to_int(header("CSeq"));
}

std::string sip_text::cseq_method() const {
    return word_of(header("CSeq"), 1);
}

std::string sip_text::tag(std::string_view header_name) const {
    return parameter_of(header(header_name), "tag");
}

std::string sip_text::body() const {
    const auto end = text.find(end_of_headers);
    return end == std::string::npos ? "" : text.substr(end + end_of_headers.size());
}

std::string parameter_of(std::string_view value, std::string_view name) {
    for (const auto piece : board::split(value, ";, >"))
        if (const auto [key, text] = cut(piece, '='); text && key == name)
            return std::string(board::trim(*text, "\""));
    return "";
}

std::string uri_of(std::string_view value) {
    const auto bracketed = cut(value, '<').tail;
    return std::string(bracketed ? cut(*bracketed, '>').head : cut(value, ';').head);
}

std::string compose_sip(std::string_view start_line, std::vector<std::string> usual_headers,
                        const sip_extras& extras) {
    if (!extras.body.empty())
        usual_headers.emplace_back("Content-Type: application/sdp");
    usual_headers.push_back(strformat("Content-Length: %d", extras.body.size()));
    for (const auto& given : extras.headers)
        std::erase_if(usual_headers,
                      [&](const auto& usual) { return is_named(usual, cut(given, ':').head); });

    std::string text = strformat("%s\r\n", start_line);
    for (const auto& lines : {usual_headers, extras.headers})
        for (const auto& line : lines)
            if (cut(line, ':').tail != "")
                text += line + "\r\n";
    return text + "\r\n" + extras.body;
}

std::string sdp(const sdp_parts& parts) {
    static const std::map<std::string_view, std::string_view> encodings{
        {"0", "PCMU"}, {"3", "GSM"},   {"4", "G723"},
        {"8", "PCMA"}, {"18", "G729"}, {"101", "telephone-event"}};
    std::string text = strformat("v=0\r\no=peer 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 %s\r\nt=0 0\r\n"
                                 "m=audio %d RTP/AVP %s\r\n",
                                 parts.address, parts.port, parts.formats);
    for (const auto format : board::split(parts.formats, " "))
        if (const auto known = encodings.find(format); known != encodings.end())
            text += strformat("a=rtpmap:%s %s/8000\r\n", format, known->second);
    for (const auto& attribute : parts.attributes)
        text += attribute + "\r\n";
    return text;
}

} // namespace test
