#pragma once
// Sample: the stand-alone KCP demonstration. Opens a session (write delay off, immediate
// acknowledgement on) to an echo endpoint, sends blocks of 1,500 zero bytes until 500 have been
// accepted, steps the session on every turn and prints "received / sent" whenever data comes
// back, sleeping 10 ms when nothing did. It ends when everything sent has come back (0), or
// with "Write message failed." / "Receive Message failed." (1), or when nothing has come back for
// answerTimeout (or the engine declared the link dead) with "No answer from HOST:PORT for N ms:
// the link is dead." (1), so a silent peer does not keep it running.
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace keel::sample {

struct Sample {
    std::string host = "127.0.0.1";
    uint16_t port = 4444;
    int blocks = 500;
    int blockSize = 1500;
    std::chrono::milliseconds answerTimeout{5000};

    // Throws std::system_error when the host does not resolve.
    int Run(std::ostream& out) const;
};

}  // namespace keel::sample
