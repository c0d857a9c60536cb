/*
 * Cuts a hostile input into steps for a live program, and turns a broken rule into an exception. A
 * target can ask script_names about the first line, then hand its step tables to play_script. What
 * require throws in a step also ends the script there.
 */
#include "fuzz.h"

#include "board/format.h"
#include "board/text.h"

#include <algorithm>
#include <stdexcept>

namespace test {
namespace {

constexpr std::string_view step_mark = "\n@";

// Keeps one input from taking seconds.
constexpr int max_steps = 40;

} // namespace

void require(bool holds, std::string_view rule, std::string_view evidence) {
    if (!holds)
        throw std::runtime_error(board::strformat("broken: %s: %s", rule, evidence));
}

bool has_controls(std::string_view text) {
    return std::ranges::any_of(text, board::is_control);
}

void require_sound_link_text(std::string_view text) {
    const std::string_view line = text.starts_with("MSG") ? board::cut(text, '\n').head : text;
    require(!has_controls(line), "a link text has no control character", text);
}

bool script_names(std::string_view script, std::string_view setting) {
    return board::cut(script, '\n').head.find(setting) != std::string_view::npos;
}

void play_script(std::string_view script, script_steps own, script_steps common,
                 const std::function<void()>& after_each) {
    // Text before the first mark is skipped, so an "@" at the very start of the input opens no
    // step.
    std::size_t mark = script.find(step_mark);
    for (int count = 0; mark != std::string_view::npos && count < max_steps; ++count) {
        script.remove_prefix(mark + step_mark.size());
        mark = script.find(step_mark);
        const std::string_view text = script.substr(0, mark);
        const std::string_view name = text.substr(0, text.find_first_of(" \n"));
        // In "x\n@frame ab" the name is "frame" and the data "ab". A name in both tables takes its
        // own step first, then the common one. Without std::min, substr would throw for a name
        // that ends the text.
        for (const script_steps steps : {own, common})
            for (const script_step& step : steps)
                if (step.name == name)
                    step.take(text.substr(std::min(name.size() + 1, text.size())));
        after_each();
    }
}

} // namespace test
