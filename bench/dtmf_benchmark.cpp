// What a sample costs the DTMF detector, from its A-law code to the key.

#include "ata/dtmf_decode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include <spandsp.h>

namespace {

// These settings fix the test signal: at 8 samples a millisecond, a key of 100 ms is 800 samples.
constexpr std::string_view keys = "0123456789*#";
constexpr int key_ms = 100;
constexpr int level_dbm0 = -10;
constexpr int samples_per_ms = 8;

// Raised by the operator new at the end, so it counts for the whole program. The benchmark uses
// only differences between two readings.
std::size_t allocations = 0;

// The key, and as much silence.
std::vector<std::uint8_t> sound_of(char key) {
    // Room for 2 * 100 * 8 = 1600 samples, all zero at first, so what the generator does not fill
    // stays silent.
    std::vector<std::int16_t> samples(2 * key_ms * samples_per_ms);
    dtmf_tx_state_t* generator = dtmf_tx_init(nullptr);
    dtmf_tx_set_level(generator, level_dbm0, 0);
    dtmf_tx_set_timing(generator, key_ms, key_ms);
    dtmf_tx_put(generator, &key, 1);
    dtmf_tx(generator, samples.data(), static_cast<int>(samples.size()));
    dtmf_tx_free(generator);

    std::vector<std::uint8_t> codes(samples.size());
    std::ranges::transform(samples, codes.begin(), linear_to_alaw);
    return codes;
}

// Asks for the key only after the last sample, silence included.
std::optional<char> key_in(ata::dtmf_decoder& decoder, const std::vector<std::uint8_t>& sound) {
    for (const std::uint8_t code : sound)
        ata::dtmf_decode(decoder, ata::alaw2linear(code));
    return ata::dtmf_release(decoder);
}

void dtmf_detector(benchmark::State& state) {
    const std::size_t before_sounds = allocations;
    std::array<std::vector<std::uint8_t>, keys.size()> sounds;
    std::ranges::transform(keys, sounds.begin(), sound_of);
    // Making the sounds fills vectors, so a count that has not moved means that the operator new
    // below is not in use, and a result of 0 would prove nothing.
    if (allocations == before_sounds)
        state.SkipWithError("allocations are not being counted");

    std::size_t samples = 0;
    std::size_t allocated = 0;
    std::size_t missed = 0;
    for ([[maybe_unused]] const auto iteration : state) {
        // Read before the decoder is made, so that its construction counts too.
        const std::size_t before = allocations;
        ata::dtmf_decoder decoder;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // No key at all also differs from the expected one and counts as missed.
            missed += key_in(decoder, sounds[i]) != keys[i];
            samples += sounds[i].size();
        }
        allocated += allocations - before;
    }
    if (missed > 0)
        state.SkipWithError("a key was not recognised");
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    // The sum over all iterations, not an average.
    state.counters["allocations"] = static_cast<double>(allocated);
}

BENCHMARK(dtmf_detector);

} // namespace

// The array and nothrow forms end up in these. Inlined, they would look like a mismatched pair to g++.

[[gnu::noinline]] void* operator new(std::size_t size) {
    ++allocations;
    // malloc may answer a size of 0 with null, which would pass for exhausted memory.
    if (void* memory = std::malloc(std::max<std::size_t>(size, 1)))
        return memory;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
