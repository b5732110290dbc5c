#pragma once

// How long a network step may wait before it counts as failed. A step fails when connecting takes longer
// than ConnectSeconds, or when nothing at all moved in either direction for StallSeconds: a slow but steady
// server is never cut off, a silent one always is.
struct TNetworkTimeouts
{
    long ConnectSeconds = 0;
    long StallSeconds = 0;
};

enum class TNetworkPeer { npDownload, npMediaServer, npMailServer };

// The time-outs for talking to a peer. TAVO_CONNECT_TIMEOUT and TAVO_STALL_TIMEOUT (seconds) in the
// environment replace them for every peer.
TNetworkTimeouts NetworkTimeouts(TNetworkPeer peer);

// Sets the time-outs for the peer on a libcurl handle, and keeps curl from using signals for them.
void ApplyNetworkTimeouts(void* curlHandle, TNetworkPeer peer);
