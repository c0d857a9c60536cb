#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// SIP as the tests' peers read and write it: plain text, without any of the agent's code.

namespace test {

// A message as it was on the wire. What it lacks reads as empty, or 0.
struct sip_text {
    std::string text;
    std::chrono::milliseconds time{}; // when it was sent or received, on the test's clock

    std::string start_line() const;
    std::string method() const; // empty for a response
    std::string uri() const;
    int status() const;

    // The first header line of that name, in any case, and all of them.
    std::string header(std::string_view name) const;
    std::vector<std::string> headers(std::string_view name) const;

    std::string call_id() const { return header("Call-ID"); }
    int cseq() const;
    std::string cseq_method() const;
    std::string tag(std::string_view header_name) const;
    std::string body() const;
};

// The value after "name=" in a header's value, without quotes.
std::string parameter_of(std::string_view value, std::string_view name);

// What stands between '<' and '>', or else the value up to its parameters.
std::string uri_of(std::string_view value);

// What a test adds to a message. A header "Name: value" takes the place of the usual ones of that name, and
// "Name:" only removes them. A body is "application/sdp" unless a Content-Type is given.
struct sip_extras {
    std::vector<std::string> headers;
    std::string body;
    std::string uri; // of a request, in the place of the usual one
};

std::string compose_sip(std::string_view start_line, std::vector<std::string> usual_headers,
                        const sip_extras& extras);

// An audio offer or answer. `formats` are the payload types of its m-line, of which 101 stands for telephone
// events. The address "0.0.0.0" holds a call. `attributes` are further lines, such as "a=ptime:30".
struct sdp_parts {
    std::string formats = "0 8 101";
    std::string address = "127.0.0.1";
    int port = 40000;
    std::vector<std::string> attributes;
};

std::string sdp(const sdp_parts& parts = {});

} // namespace test
