#pragma once

#include "ata/controller.h"
#include "sim/console.h"
#include "sim/virtual_board.h"
#include "tests/support/moved_clock.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test {

using setting = std::pair<std::string, std::string>;
using settings = std::vector<setting>;
using texts = std::vector<std::string>;

void configure(const settings& values);

// The whole channel controller on a virtual board under a moved clock. The test plays the SIP agent at the
// links and the GSM network behind the modules. Channels are known by their ids, from 0.
class ata_rig {
public:
    // Makes the board and the agent's sockets. The controller is not running yet.
    explicit ata_rig(const settings& values = {}, int channel_count = 1);
    explicit ata_rig(std::initializer_list<setting> values) : ata_rig(settings(values), 1) {}
    ~ata_rig();

    void power_on();
    // Powers on, waits until every module is set up, logs every line in, and forgets all that was said.
    void start();

    // Runs everything that can run without time passing.
    void settle();
    void pass(std::chrono::milliseconds time);
    // Whether the condition came true within the limit.
    bool pass_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(30));

    // The agent's side: a text for the controller, and the controller's texts since the last call.
    void tell(std::string_view text, int id = 0);
    texts told(int id = 0);
    // Closes the agent's socket.
    void drop_link(int id = 0) { links_.at(id).sock.reset(); }
    // The agent is busy: what the controller sends waits in its socket until it reads again.
    void stop_reading(int id = 0) { links_.at(id).reading = false; }
    void resume_reading(int id = 0) { links_.at(id).reading = true; }
    // A line for the control FIFO.
    void steer(std::string_view line);

    // The GSM side. A caller's keys take their time.
    sim::modem& modem(int id = 0) { return hardware[id].gsm; }
    void press(std::string_view keys, int id = 0);
    // What it has noticed since the last call in the console's words, such as "dialled 123" or "prompt busy",
    // and apart from that the AT commands. Both use up the events of modem().
    texts noticed(int id = 0);
    texts commands(int id = 0);

    // Whether the board's reboot program has ever been started.
    bool rebooted();

    ata::fxo_channel& channel(int id = 0) { return *app->channels.slots.at(id); }

    moved_clock clock;
    sim::virtual_board hardware;
    std::unique_ptr<ata::controller> app;

private:
    struct agent_link {
        board::unique_fd sock;
        texts received;
        bool reading = true;
    };

    // Whether any arrived.
    bool receive_texts();
    void sort_news();
    std::chrono::microseconds next_step(std::chrono::microseconds limit);

    sim::console console_{hardware};
    std::vector<agent_link> links_;
    std::map<int, texts> noticed_;
    std::map<int, texts> commands_;
    board::unique_fd reboot_watch_;
};

} // namespace test
