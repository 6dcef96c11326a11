/*
 * Scans the text from the first match of the heading onwards and joins the lines inside sh fences,
 * leaving out the fences themselves.
 */
#include "DocScript.h"

#include <sstream>

namespace keel::test {

std::string ShellBlocksAfter(const std::string& markdown, const std::string& heading) {
    const size_t start = markdown.find(heading);
    // A missing heading leaves nothing to read, so the result is empty.
    std::istringstream lines(markdown.substr(start == std::string::npos ? markdown.size() : start));
    std::string script;
    bool inBlock = false;
    for (std::string line; std::getline(lines, line);) {
        if (!inBlock && line == "```sh") {
            inBlock = true;
        } else if (inBlock && line == "```") {
            inBlock = false;
        } else if (inBlock) {
            script += line + "\n";
        }
    }
    return script;
}

}  // namespace keel::test
