/*
 * Ends the process when a Ref with no live object is dereferenced, after printing the Ref's type
 * to stderr.
 */
#include "engine/core/Ref.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace keel::engine::detail {

void DeadRefDereferenced(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter; if it
    // fails, the mangled name is printed.
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                           &std::free);
    std::fprintf(stderr, "Ref<%s> dereferenced while it names no live object\n",
                 status == 0 && name ? name.get() : type.name());
    std::abort();
}

}  // namespace keel::engine::detail
