// Uses one function of each library, so both must be found at run time.
#include <cstdio>
#include <string_view>

#include "engine/math/Hash128.h"
#include "shell/core/Format.h"

int main() {
    const std::string hash = keel::engine::Hash128::OfContent(std::string_view("keel")).ToString();
    std::printf("%s %s\n", keel::UtilsExtend::NumShow(int64_t{1500}).c_str(), hash.c_str());
    return hash.size() == 32 ? 0 : 1;
}
