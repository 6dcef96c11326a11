#pragma once
// The code hot-loading runtime: loads a logic module — a shared object built against keel_engine
// and keel_shell — from its image bytes, without a file on disk.
//
// The bytes go into a sealed in-memory file that is opened with dlopen (RTLD_NOW | RTLD_LOCAL),
// so every symbol the module needs is resolved at once, against the libraries already loaded.
// Loading runs the module's static initialisers, which register its component types; they must
// not throw (an exception that leaves a static initialiser ends the process through
// std::terminate: a terminate handler can name the module with ModuleBeingLoaded()). No entry point is called: what the
// module does afterwards is started by the components it registered (the root template's component runs when "Canvas"
// is created). Modules are never unloaded: the handle, and the in-memory file, stay for the life of the process.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/FileDescriptor.h"

namespace keel::engine {

// A module image that cannot be loaded; what() says why (dlopen's own text where it failed).
class ModuleLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Module {
public:
    Module(std::string name, void* handle, FileDescriptor file, std::string digest)
        : name_(std::move(name)), handle_(handle), file_(std::move(file)), digest_(std::move(digest)) {}
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& Name() const { return name_; }
    // SHA-256 of the image, lower-case hex.
    const std::string& Digest() const { return digest_; }
    // dlopen's handle.
    void* Handle() const { return handle_; }

    // The address of a symbol the module exports, or nullptr.
    void* FindSymbol(const char* symbol) const;
    template <class Function>
    Function* FindFunction(const char* symbol) const {
        return reinterpret_cast<Function*>(FindSymbol(symbol));  // NOLINT: dlsym's documented use
    }

private:
    std::string name_;
    void* handle_;
    FileDescriptor file_;  // kept open: the loader knows the module by this descriptor's path
    std::string digest_;
};

// Loads the module image; name labels it in errors and in the in-memory file's name. Loading
// the same bytes again gives the module loaded the first time (its initialisers ran once).
// Throws ModuleLoadError when the image is not an ELF shared object for this machine, a symbol
// it needs is missing (named, demangled, after the module's name: never the in-memory file's
// path), or the system refuses.
const Module& LoadModule(std::span<const uint8_t> image, std::string_view name = "module");

// Rejects, with the ModuleLoadError LoadModule would throw, an image that is not an ELF shared
// object for this machine or is truncated: what dlopen would refuse with a less helpful text, or
// crash on (a segment past the end of the file).
void CheckModuleImage(std::span<const uint8_t> image, std::string_view name);

// The name of the module whose static initialisers this thread is running inside LoadModule, or
// empty: for a terminate handler to say which module's registration threw.
std::string_view ModuleBeingLoaded();

// Every module loaded so far, in load order.
std::vector<const Module*> LoadedModules();

}  // namespace keel::engine
