#include "controller.h"

#include "digit_map.h"
#include "log.h"

#include "board/syscfg.h"

namespace ata {
namespace {

constexpr int default_channel_count = 4;

// A channel that cannot be made is left out.
void create_channels(controller& app) {
    const auto ports = board::getsyscfg("TELPORT");
    const int count = ports ? board::to_int(*ports, 0) : default_channel_count;
    for (int id = 0; id < std::min(count, MAX_CHANNELS); ++id)
        fxo_create(app, id);
}

} // namespace

std::unique_ptr<controller> controller_create() {
    auto app = std::make_unique<controller>();
    audio_dev_init(app->audio_dev);
    ata_auto_reboot_init(app->reboot, app->channels);
    app->gpio = gpio_init();
    if (!app->gpio) {
        LOG_INFO("gpio init failed!");
        return nullptr;
    }
    create_channels(*app);
    if (ipin_callback_init(*app) < 0)
        LOG_INFO("create ipin callback fail!");
    gpio_monitor_create(app->monitor, app->channels);
    app->digit_map = load_digit_map();
    return app;
}

} // namespace ata
