// A live program takes milliseconds for an input, too long to change one byte at a time. So each new input
// has several changes, and many of them are to whole steps, lines and fields.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

constexpr std::string_view separators[] = {"\n@", "\n", "\n", " ", ";", ":", "="};
constexpr unsigned most_changes = 6;

std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

std::size_t store(std::string_view text, std::uint8_t* data, std::size_t max_size) {
    return text.copy(reinterpret_cast<char*>(data), max_size);
}

// Where some piece begins: at a separator, or at the end.
std::size_t some_boundary(std::string_view text, std::string_view separator, std::minstd_rand& random) {
    return std::min(text.find(separator, random() % (text.size() + 1)), text.size());
}

// Removes a piece, empties it, or repeats it somewhere.
std::string with_piece_changed(std::string text, std::minstd_rand& random) {
    const std::string_view separator = separators[random() % std::size(separators)];
    const std::size_t begin = some_boundary(text, separator, random);
    const std::size_t end =
        separator[0] == '\n' ? text.find(separator, begin + 1) : text.find_first_of("\r\n ;>", begin + 1);
    const std::string piece = text.substr(begin, end - begin);
    switch (random() % 3) {
    case 0:
        return text.erase(begin, piece.size());
    case 1:
        return text.replace(begin, piece.size(), separator);
    default:
        return text.insert(some_boundary(text, separator, random), piece);
    }
}

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned seed) {
    std::minstd_rand random(seed);
    for (unsigned left = 1 + random() % most_changes; left > 0; --left)
        size = size > 0 && random() % 2 == 0
                   ? store(with_piece_changed(std::string(text_of(data, size)), random), data, max_size)
                   : LLVMFuzzerMutate(data, size, max_size);
    return size;
}

// The first steps or lines of one input, and the last of another.
extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* data1, std::size_t size1,
                                                 const std::uint8_t* data2, std::size_t size2,
                                                 std::uint8_t* out, std::size_t max_size, unsigned seed) {
    std::minstd_rand random(seed);
    const std::string_view head = text_of(data1, size1);
    const std::string_view tail = text_of(data2, size2);
    const std::string_view separator = head.find(separators[0]) != head.npos ? separators[0] : separators[1];
    std::string joined(head.substr(0, some_boundary(head, separator, random)));
    return store(joined.append(tail.substr(some_boundary(tail, separator, random))), out, max_size);
}
