#include "core/UNetTimeouts.h"

#include <QtGlobal>

#include <curl/curl.h>

namespace {

long SecondsFromEnvironment(const char* name, long fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

TNetworkTimeouts NetworkTimeouts(TNetworkPeer peer)
{
    // Chosen for a poor line: guide servers may think for minutes before their first byte, the media server
    // may process a chunk for a while before it answers, a mail server that says nothing for a minute is gone.
    TNetworkTimeouts timeouts;
    switch (peer) {
    case TNetworkPeer::npDownload:
        timeouts = {60, 300};
        break;
    case TNetworkPeer::npMediaServer:
        timeouts = {30, 120};
        break;
    case TNetworkPeer::npMailServer:
        timeouts = {30, 60};
        break;
    }
    timeouts.ConnectSeconds = SecondsFromEnvironment("TAVO_CONNECT_TIMEOUT", timeouts.ConnectSeconds);
    timeouts.StallSeconds = SecondsFromEnvironment("TAVO_STALL_TIMEOUT", timeouts.StallSeconds);
    return timeouts;
}

void ApplyNetworkTimeouts(void* curlHandle, TNetworkPeer peer)
{
    const TNetworkTimeouts timeouts = NetworkTimeouts(peer);
    CURL* curl = static_cast<CURL*>(curlHandle);
    // Worker threads must not have curl use signals for its time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeouts.ConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeouts.StallSeconds);
}
