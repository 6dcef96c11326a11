#include "engine/hotload/Module.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/hotload/detail/Digest.h"

namespace keel::engine {
namespace {

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kMachine = EM_ARM;
#endif

#if UINTPTR_MAX == UINT64_MAX
using ElfHeader = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
constexpr unsigned char kClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif

// Not every C library names the flag yet; kernels before 6.3 reject it (EINVAL).
constexpr unsigned kMemfdExec = 0x0010U;

// Recursive: a module's static initialisers run inside LoadModule and may ask for the modules.
struct Registry {
    std::recursive_mutex mutex;
    std::deque<Module> modules;  // a deque: the references LoadModule hands out stay valid
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

[[noreturn]] void Fail(std::string_view name, std::string_view why) {
    throw ModuleLoadError(fmt::format("cannot load module {}: {}", name, why));
}

[[noreturn]] void FailErrno(std::string_view name, std::string_view what) {
    Fail(name, fmt::format("{}: {}", what, std::strerror(errno)));
}

// A segment that reaches past the end of the image would be mapped beyond the end of the file,
// and touching it kills the process (SIGBUS) instead of failing the load: a truncated image.
void CheckSegments(std::span<const uint8_t> image, const ElfHeader& header, std::string_view name) {
    const uint64_t tableEnd = uint64_t{header.e_phoff} + uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    if (header.e_phentsize != sizeof(ProgramHeader) || tableEnd > image.size())
        Fail(name, "the image is truncated (program headers)");
    for (size_t i = 0; i < header.e_phnum; ++i) {
        ProgramHeader segment;
        std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type != PT_LOAD) continue;
        if (uint64_t{segment.p_offset} + uint64_t{segment.p_filesz} > image.size())
            Fail(name, "the image is truncated (a segment ends past its end)");
    }
}

}  // namespace

void CheckModuleImage(std::span<const uint8_t> image, std::string_view name) {
    if (image.empty()) Fail(name, "the image is empty");
    if (image.size() < sizeof(ElfHeader) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0)
        Fail(name, "the image is not an ELF file");
    ElfHeader header;
    std::memcpy(&header, image.data(), sizeof header);
    if (header.e_ident[EI_CLASS] != kClass) Fail(name, "the image is an ELF file of the other word size");
    if (header.e_type != ET_DYN) Fail(name, "the image is an ELF file but not a shared object");
    if (header.e_machine != kMachine)
        Fail(name, fmt::format("the image is for another machine (ELF machine {})", header.e_machine));
    CheckSegments(image, header, name);
}

namespace {

FileDescriptor CreateMemoryFile(std::string_view name) {
    constexpr size_t kMaxLabel = 249;  // longer names make memfd_create fail
    const std::string label = fmt::format("keel-module:{}", name).substr(0, kMaxLabel);
    int fd = ::memfd_create(label.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | kMemfdExec);
    if (fd < 0 && errno == EINVAL) fd = ::memfd_create(label.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) FailErrno(name, "cannot create an in-memory file");
    return FileDescriptor(fd);
}

// Writes the image and seals the file, so nothing can change the code once it is checked.
void FillAndSeal(const FileDescriptor& file, std::span<const uint8_t> image, std::string_view name) {
    size_t written = 0;
    while (written < image.size()) {
        const ssize_t n = ::write(file.Get(), image.data() + written, image.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailErrno(name, "cannot write the in-memory file");
        written += static_cast<size_t>(n);
    }
    if (::fcntl(file.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        FailErrno(name, "cannot seal the in-memory file");
}

// The module whose initialisers this thread runs, for the duration of its dlopen.
thread_local std::string_view tBeingLoaded;

struct BeingLoaded {
    explicit BeingLoaded(std::string_view name) { tBeingLoaded = name; }
    ~BeingLoaded() { tBeingLoaded = {}; }
    BeingLoaded(const BeingLoaded&) = delete;
    BeingLoaded& operator=(const BeingLoaded&) = delete;
};

// dlopen's text about the in-memory file, as the module's author can act on it: the file's
// /proc/self/fd path (which names nothing they know) dropped, as the error names the module
// already, and a missing symbol demangled (the mangled name kept after it, for tools).
std::string DescribeLoadError(std::string text, std::string_view path) {
    if (text.starts_with(path) && text.compare(path.size(), 2, ": ") == 0) text.erase(0, path.size() + 2);
    constexpr std::string_view kUndefined = "undefined symbol: ";
    const size_t at = text.find(kUndefined);
    if (at == std::string::npos) return text;
    const size_t start = at + kUndefined.size();
    const size_t end = std::min(text.find_first_of(" ,\t", start), text.size());
    const std::string symbol = text.substr(start, end - start);
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !readable) return text;
    return text.replace(start, end - start, fmt::format("{} ({})", readable.get(), symbol));
}

}  // namespace

std::string_view ModuleBeingLoaded() { return tBeingLoaded; }

void* Module::FindSymbol(const char* symbol) const { return ::dlsym(handle_, symbol); }

const Module& LoadModule(std::span<const uint8_t> image, std::string_view name) {
    CheckModuleImage(image, name);
    std::string digest = Sha256Hex(image);

    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (const auto& m : registry.modules)
        if (m.Digest() == digest) return m;

    FileDescriptor file = CreateMemoryFile(name);
    FillAndSeal(file, image, name);
    // The dynamic loader recognises an object by its path, so the descriptor stays open for the
    // rest of the process: a closed number could be reused and its path would name the old module.
    const std::string path = fmt::format("/proc/self/fd/{}", file.Get());
    ::dlerror();
    void* handle = nullptr;
    {
        const BeingLoaded loading(name);
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle == nullptr) {
        const char* error = ::dlerror();
        Fail(name, error != nullptr ? DescribeLoadError(error, path) : "dlopen failed");
    }
    for (const auto& m : registry.modules)
        if (m.Handle() == handle) Fail(name, fmt::format("the loader took it for module {}", m.Name()));
    return registry.modules.emplace_back(std::string(name), handle, std::move(file), std::move(digest));
}

std::vector<const Module*> LoadedModules() {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<const Module*> modules;
    for (const auto& m : registry.modules) modules.push_back(&m);
    return modules;
}

}  // namespace keel::engine
