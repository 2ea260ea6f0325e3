// The HTTP and TLS of sending a recording to a hall. Only the sending program (send_main.cpp,
// zelmo-send) links this, so that the game itself carries no HTTP or TLS library: it runs that
// program at the moment of a send (hall/client.h).
#pragma once

#include <chrono>
#include <string>

#include "hall/address.h"
#include "hall/send_answer.h"

namespace hall {

// Posts the recording to /api/recordings at the hall, over http or https, each of connecting,
// sending and reading given `timeout` (a second at least).
Posted postRecording(const HallAddress& hall, const std::string& recording,
                     std::chrono::milliseconds timeout);

}  // namespace hall
