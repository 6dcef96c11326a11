#pragma once
// Local files ("file://" URLs, which plain paths become) are read by the web layer itself rather
// than through libcurl: a reader thread reads the file in slices and hands each slice to the
// request's body or to its bundle sink before it reads the next, so a sink slower than the disk
// simply slows the reading (libcurl cannot pause a file transfer). A file that is not there, or
// is no regular file (a folder), fails as missing, never as an empty body.
#include <optional>
#include <string>
#include <string_view>

#include "engine/web/Status.h"
#include "engine/web/Transfer.h"

namespace keel::engine::detail {

// The file a "file://" URL names (percent escapes decoded), or none when the URL is of another
// kind or names a remote host.
std::optional<std::string> LocalFilePath(std::string_view url);

// Reads the file at path into the transfer (its sink when it has one, else its body), updating
// its progress counts as it goes and stopping early when it is cancelled; commits a sink's copy
// at the end. Fills the transfer's outcome fields but does not publish `done`.
void ReadLocalFile(Transfer& transfer, const std::string& path);

}  // namespace keel::engine::detail
