#include "gpio.h"

#include "coordinator.h"
#include "dsp.h"
#include "fxo.h"
#include "log.h"

namespace ata {
namespace {

enum gpio_request : std::uint32_t {
    GPIO_READ = 0,
    GPIO_WRITE = 1,
    GPIO_IRQ = 128,
    GPIO_IRQ_VALUE = 129,
    GPIO_IRQ_VALUE2 = 131,
};

struct gpio_pin {
    std::int32_t id = 0;
    std::uint8_t state = 0xFF;
    std::uint8_t unused[3]{};
};

struct gpio_interrupt {
    std::int32_t id = 0;
    std::int32_t enable = 0;
};

constexpr int monitor_interval_ms = 500;
constexpr std::uint16_t monitored_dsp_pin = 160;

const board::device* get_audio_fd(const coordinator& channels) {
    const fxo_channel* first = get_channel_by_id(channels, 0);
    return first ? &first->player.ctl_fd : nullptr;
}

void gpio_monitor(gpio_watch& monitor, const board::device& ctl_fd) {
    monitor.gpio_state = static_cast<std::uint16_t>(vpdsp_gpio_get_state(ctl_fd, monitored_dsp_pin));
    start_timer(monitor.gpio_m);
}

} // namespace

board::device gpio_init() {
    auto gpio = board::device::open("/dev/gpio", O_RDWR);
    if (!gpio)
        LOG_SYS_ERROR();
    return gpio;
}

int write_gpio(const board::device& gpio, int id, int state) {
    LOG_INFO("id=%d state=%d", id, state);
    gpio_pin pin{.id = id, .state = static_cast<std::uint8_t>(state)};
    return CHECKED(gpio.control(GPIO_WRITE, pin));
}

int read_gpio(const board::device& gpio, int id) {
    gpio_pin pin{.id = id};
    return CHECKED(gpio.control(GPIO_READ, pin)) < 0 ? -1 : pin.state;
}

int gpio_irq(const board::device& gpio, int id, bool enable, int value, int value2) {
    gpio_interrupt interrupt{.id = id, .enable = enable};
    if (CHECKED(gpio.control(GPIO_IRQ, interrupt)) < 0)
        return -1;
    if (enable) {
        gpio.control(GPIO_IRQ_VALUE, value);
        gpio.control(GPIO_IRQ_VALUE2, value2);
    }
    return gpio.fd();
}

int LIGHT(std::uint8_t /*led_index*/, bool /*level*/) {
    return 0;
}

void gpio_monitor_create(gpio_watch& monitor, const coordinator& channels) {
    const board::device* ctl_fd = get_audio_fd(channels);
    if (!ctl_fd)
        return;
    monitor.gpio_m =
        board::create_timer(monitor_interval_ms, [&monitor, ctl_fd] { gpio_monitor(monitor, *ctl_fd); });
    start_timer(monitor.gpio_m);
}

} // namespace ata
