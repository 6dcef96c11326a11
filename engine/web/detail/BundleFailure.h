#pragma once
// The text of a versioned bundle request's failure at its store: a copy that hashed to another
// version, or one the store could not keep.
#include <string>

#include "engine/web/Status.h"
#include "engine/web/Transfer.h"

namespace keel::engine::detail {

inline std::string BundleFailureText(const Transfer& t, const Status& failure) {
    if (failure.Cause() == FailureCause::HashMismatch && t.sink != nullptr)
        return "Bundle '" + t.version.name + "' failed its hash check: expected " + t.version.hash.ToString() +
               ", received " + t.sink->Received().ToString();
    return "Bundle '" + t.version.name + "' could not be stored: " + failure.Text();
}

}  // namespace keel::engine::detail
