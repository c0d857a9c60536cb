#include "btrace.h"

#include "board/format.h"
#include "board/unique_fd.h"

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace zep {

std::vector<btrace_symbol> btrace_st;

namespace {

using elf_header = ElfW(Ehdr);
using elf_section = ElfW(Shdr);
using elf_symbol = ElfW(Sym);

constexpr int OWN_ELF_CLASS = sizeof(std::uintptr_t) == sizeof(std::uint64_t) ? ELFCLASS64 : ELFCLASS32;
constexpr std::size_t MAX_PATH_LENGTH = 255;

int complain(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    return -1;
}

int system_error(const char* call) {
    std::perror(call);
    return -1;
}

// As much of that piece as lies within the bytes.
std::string_view piece(std::string_view bytes, std::uint64_t offset, std::uint64_t size = UINT32_MAX) {
    return offset < bytes.size() ? bytes.substr(offset, size) : std::string_view();
}

// The record at that place of a table; what lies beyond the table reads as zeros.
template <class Record>
Record entry(std::string_view table, std::uint64_t index) {
    Record record{};
    piece(table, index * sizeof record).copy(reinterpret_cast<char*>(&record), sizeof record);
    return record;
}

int btrace_check_elf(const elf_header& header) {
    const std::pair<bool, const char*> checks[] = {
        {std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0, "not a valid ELF file"},
        {header.e_ident[EI_CLASS] == OWN_ELF_CLASS, "file class not supported"},
        {header.e_ident[EI_DATA] != ELFDATANONE, "invalid data encoding"},
        {header.e_ident[EI_VERSION] != EV_NONE, "invalid ELF file version"},
        {header.e_type == ET_EXEC || header.e_type == ET_DYN, "not an executable ELF file"},
        {header.e_version != EV_NONE, "wrong version number in ELF file"},
        {header.e_phoff != 0, "program header not found"},
        {header.e_shoff != 0, "section header not found"},
    };
    for (const auto& [passed, text] : checks) {
        if (!passed)
            return complain(text);
    }
    return 0;
}

std::optional<elf_section> btrace_find_symtab(std::string_view sections) {
    for (std::size_t index = 1; index < sections.size() / sizeof(elf_section); ++index) {
        if (const auto section = entry<elf_section>(sections, index); section.sh_type == SHT_SYMTAB)
            return section;
    }
    return std::nullopt;
}

void btrace_build_table(std::string_view symbols, std::string_view strings, std::uintptr_t load_bias) {
    btrace_st.clear();
    for (std::size_t index = 1; index < symbols.size() / sizeof(elf_symbol); ++index) {
        const auto symbol = entry<elf_symbol>(symbols, index);
        if (ELF32_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF)
            continue;
        const std::string_view name = piece(strings, symbol.st_name);
        const std::uintptr_t start = load_bias + symbol.st_value;
        btrace_st.push_back({std::string(name.substr(0, name.find('\0'))), start, start + symbol.st_size});
    }
}

// 0 unless the executable is position-independent. It is the first object that the loader lists.
std::uintptr_t own_load_bias() {
    std::uintptr_t bias = 0;
    ::dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* result) {
            *static_cast<std::uintptr_t*>(result) = object->dlpi_addr;
            return 1;
        },
        &bias);
    return bias;
}

// This is about the process itself, so it is no path of the board.
std::optional<std::string> btrace_exe_path() {
    std::array<char, MAX_PATH_LENGTH> path{};
    const ssize_t size =
        ::readlink(board::strformat("/proc/%u/exe", ::getpid()).c_str(), path.data(), path.size());
    if (size < 0)
        return std::nullopt;
    return std::string(path.data(), size);
}

int map_and_load_symbols(int file) {
    struct stat status {};
    if (::fstat(file, &status) < 0)
        return system_error("fstat");
    const auto size = static_cast<std::size_t>(status.st_size);
    auto* image = static_cast<char*>(::mmap(nullptr, size, PROT_READ, MAP_SHARED, file, 0));
    if (image == MAP_FAILED)
        return system_error("mmap");
    const int result = btrace_load_symbols({image, size}, own_load_bias());
    return ::munmap(image, size) < 0 ? system_error("munmap") : result;
}

} // namespace

int btrace_load_symbols(std::string_view image, std::uintptr_t load_bias) {
    const auto header = entry<elf_header>(image, 0);
    if (btrace_check_elf(header) < 0)
        return -1;
    const std::string_view sections = piece(image, header.e_shoff, header.e_shnum * sizeof(elf_section));
    const auto symtab = btrace_find_symtab(sections);
    if (!symtab)
        return complain("no symbols were associated to this file");
    if (symtab->sh_link == SHN_UNDEF)
        return complain("the symbol table didn't have an associated string table, wtf??");
    const auto strtab = entry<elf_section>(sections, symtab->sh_link);
    if (strtab.sh_type != SHT_STRTAB)
        return complain("the associated string table for the symbol table is not valid!");
    const std::string_view symbols = piece(image, symtab->sh_offset, symtab->sh_size);
    if (symbols.size() < sizeof(elf_symbol))
        return complain("there were no symbols in the symbol table!");
    btrace_build_table(symbols, piece(image, strtab.sh_offset, strtab.sh_size), load_bias);
    return 0;
}

int btrace_init() {
    const auto path = btrace_exe_path();
    if (!path)
        return system_error("readlink");
    const board::unique_fd file(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        return complain(board::strformat(" couldn't open \"%s\"", *path).c_str());
    map_and_load_symbols(file.get());
    return 0;
}

} // namespace zep
