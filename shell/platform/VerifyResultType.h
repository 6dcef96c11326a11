#pragma once
// What an identity verification by the maker's Android library ended with.
#include <cstdint>

namespace keel {

enum class VerifyResultType : int32_t { LoginSuccess = 0, UserSuccess = 1, GameSuccess = 2, Fail = 3 };

}  // namespace keel
