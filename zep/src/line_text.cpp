/*
 * Turns the state of a line and its calls into commands for the user interface, in the default,
 * old and CCP dialects. Text for the first two goes out at once, while CCP details gather in
 * ln.s_ccp_info until line_send_state sends and empties it. set_ccp_info replaces that text and
 * append_ccp_info adds to it, so a description has to be set before the pending calls are shown.
 * Names and numbers pass through without_controls before they enter a command, as a line break
 * ends a field in the CCP text.
 */
#include "line_text.h"

#include "alias.h"
#include "ccp.h"
#include "digest.h"

#include "board/format.h"
#include "board/text.h"
#include "zep/sip_stack/message.h"

namespace zep {
namespace {

using board::strformat;
using board::without_controls;

// The limit is for the whole text and not for each addition: with 500 characters kept, 20 more
// lose their last 9.
constexpr std::size_t max_ccp_info = 511;

void tell_in(ui_dialect dialect, line& ln, texts what) {
    if (speaks(dialect))
        tell(ln, what);
}

// Null without a dialog.
const osip_to_t* remote_party(const call& c) {
    return c.pst_dialog ? c.pst_dialog->remote_uri : nullptr;
}

// An identity that the network asserts counts for more than the one in From.
std::string party_number(const line& ln, const call* c) {
    // Before there is a dialog the dialled number is all that is known of the other side.
    if (!c || !c->pst_dialog)
        return without_controls(ln.s_dialled_number);
    if (!c->s_pai_user.empty())
        return without_controls(c->s_pai_user);
    // Order of preference: s_pai_user, then s_rpid_name, then the user part of the dialog's remote
    // address.
    return c->s_rpid_name.empty() ? call_get_user_name(*c) : without_controls(c->s_rpid_name);
}

std::string party_name(const call* c) {
    if (!c || !c->pst_dialog)
        return {};
    return c->s_pai_name.empty() ? call_get_display_name(*c) : without_controls(c->s_pai_name);
}

// The account's number comes first. A call without an account can still get one from its contact
// if gi_mul_num is set; nullopt means that no LINE message is due.
std::optional<int> front_end_number(const call& c) {
    if (options.gi_mul_svr && c.pst_alias)
        return alias_front_end_number(*c.pst_alias);
    if (options.gi_mul_num && c.pst_contact)
        return contact_front_end_number(*c.pst_contact);
    return std::nullopt;
}

void report_line_use(line& ln, const call& c, int number, std::string_view word, std::string_view user) {
    std::string text = strformat("LINE%d %s %s", number, word, user);
    if (options.gi_cs_phone)
        text += "," + call_get_call_id(c);
    line_ui_cmd(ln, text);
}

void append_ccp_info(line& ln, std::string_view info) {
    // The sum is a new string, so the view handed on does not point into the member that is being
    // overwritten.
    set_ccp_info(ln, ln.s_ccp_info + std::string(info));
}

} // namespace

void tell(line& ln, texts what) {
    for (const std::string_view text : what)
        line_ui_cmd(ln, text);
}

void tell_default(line& ln, texts what) {
    tell_in(UI_DIALECT_DEFAULT, ln, what);
}

void tell_old(line& ln, texts what) {
    tell_in(UI_DIALECT_OLD, ln, what);
}

void tell_ccp(line& ln, texts what) {
    tell_in(UI_DIALECT_CCP, ln, what);
}

void set_ccp_info(line& ln, std::string_view info) {
    if (speaks(UI_DIALECT_CCP))
        ln.s_ccp_info = info.substr(0, max_ccp_info);
}

std::string call_get_user_name(const call& c) {
    return without_controls(address_user(remote_party(c)));
}

std::string call_get_display_name(const call& c) {
    return without_controls(unq(address_display_name(remote_party(c))));
}

std::string call_get_call_id(const call& c) {
    return c.pst_dialog ? without_controls(board::view(c.pst_dialog->call_id)) : "";
}

std::string line_get_user_name(const line& ln) {
    return party_number(ln, ln.pst_current_call);
}

std::string line_get_display_name(const line& ln) {
    return party_name(ln.pst_current_call);
}

// With gi_mul_svr the number comes from the line's own account, otherwise from the current call.
// -1 stands for none.
int get_line_id(const line& ln) {
    if (options.gi_mul_svr)
        return ln.pst_alias ? alias_front_end_number(*ln.pst_alias) : -1;
    return ln.pst_current_call ? front_end_number(*ln.pst_current_call).value_or(-1) : -1;
}

std::string with_line_id(const line& ln, std::string_view number) {
    const int id = get_line_id(ln);
    // Id 3 and number 100 give "#3100", with nothing between the two.
    return id == -1 ? std::string(number) : strformat("#%d%s", id, number);
}

void report_used_alias_state(line& ln, std::string_view word) {
    if (const call* c = ln.pst_current_call)
        if (const auto number = front_end_number(*c))
            report_line_use(ln, *c, *number, word, line_get_user_name(ln));
}

void show_pending_call(const call& c, line& ln) {
    const char* word = c.i_mode == CALL_MODE_WAITING ? "INCOMING" : "PENDING";
    // A call with no front-end number is shown only in peer-to-peer use and when it has no
    // account, then as LINE1.
    if (const auto number = front_end_number(c))
        report_line_use(ln, c, *number, word, call_get_user_name(c));
    else if (options.gi_p2p && !c.pst_alias)
        line_ui_cmd(ln, strformat("LINE1 %s P2P", word));
}

void line_show_pending_call(line& ln) {
    const call* first = klist_first(ln.st_pending_calls);
    if (!first) {
        tell_default(ln, {"SCRI", "LED:OFF"});
        append_ccp_info(ln, "pending: \n");
        if (channel_picks_identity())
            line_ui_cmd(ln, "LINEX NOPEND");
    } else if (options.gi_pending_lbc) {
        line_ui_cmd(ln, "LINEX NOPEND");
        // Each pending call is shown here, whereas the other branch names only the first.
        for (const call& c : ln.st_pending_calls)
            show_pending_call(c, ln);
    } else {
        const std::string user = call_get_user_name(*first);
        tell_default(ln, {strformat("SCRI %s pending", user), "LED:ON"});
        append_ccp_info(ln, strformat("pending: %s\n", user));
    }
}

void show_pending_unless_old(line& ln) {
    if (!speaks(UI_DIALECT_OLD))
        line_show_pending_call(ln);
}

// Besides filling the record it stamps i_end_time on an answered call. With a start time of 0 the
// call was never connected, and start and duration stay as the record was created. A call begun at
// 1000 and closed at 1065 lasts 65 seconds. A null call gives an outgoing record with the dialled
// number.
call_record close_record(const line& ln, call* c) {
    call_record record{.incoming = c && c->i_incoming, .number = party_number(ln, c), .name = party_name(c)};
    if (c && c->i_start_time != 0) {
        c->i_end_time = board::wall_time();
        record.start = c->i_start_time;
        record.duration = c->i_end_time - c->i_start_time;
    }
    return record;
}

// Without gi_mul_svr the line id is read from the current call, so this has to run while that call
// is still current.
std::string build_cdr_1(const line& ln, const call_record& record) {
    return strformat("CDR %s %s \"%s\" %d %d", record.incoming ? "I" : "O", with_line_id(ln, record.number),
                     record.name, record.start, record.duration);
}

void report_cdr(line& ln, const call_record& record) {
    tell_default(ln, {build_cdr_1(ln, record)});
    tell_ccp(ln, {build_cdr(record.incoming ? "IN" : "OUT", record.number, record.name, record.start,
                            record.duration)});
}

void show_idle(line& ln) {
    tell_default(ln, {"idle"});
    show_pending_unless_old(ln);
}

// The record is closed once, before anything is shown. CCP gets its CDR before the idle display
// and the default dialect after it.
void show_idle_after_call(line& ln) {
    const call_record record = close_record(ln, ln.pst_current_call);
    if (speaks(UI_DIALECT_CCP))
        report_cdr(ln, record);
    show_idle(ln);
    if (speaks(UI_DIALECT_DEFAULT))
        report_cdr(ln, record);
}

void show_call_end(line& ln, call* c) {
    tell_default(ln, {"bz", "display CALL END"});
    report_cdr(ln, close_record(ln, c));
    tell_old(ln, {"REASON CALLEND", "hu"});
}

// 0 for no call and for one that is not answered yet.
std::int64_t call_seconds(const line& ln) {
    const call* c = ln.pst_current_call;
    return c && c->i_start_time != 0 ? board::wall_time() - c->i_start_time : 0;
}

void describe_call(line& ln, std::string_view ccp_line_end) {
    const std::string user = line_get_user_name(ln);
    const std::string name = line_get_display_name(ln);
    const std::int64_t seconds = call_seconds(ln);
    tell_default(ln, {strformat("callstate %s,%s,%d", user, name, seconds)});
    set_ccp_info(ln, strformat("number: %s\nname: %s\nduration: %d%s", user, name, seconds, ccp_line_end));
}

void show_active_call(line& ln, std::string_view ccp_line_end) {
    // Must come first: it replaces the CCP text to which the next call appends.
    describe_call(ln, ccp_line_end);
    line_show_pending_call(ln);
    report_used_alias_state(ln, "USED");
}

} // namespace zep
