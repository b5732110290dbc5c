#pragma once

#include "delivery/UThreads.h"

#include <memory>

class TDMSClient;
class TDVBViewerAccess;

// Chunks as UTF-8 multipart uploads to the media server; a failed upload sets ErrorType 18 and raises.
std::unique_ptr<TEPGDestination> CreateMediaServerDestination(TDMSClient& client);
// Chunks as UTF-16 documents to DVBViewer's EPG import: ErrorType 8 when DVBViewer cannot be reached, 20 when
// another DVBViewer than the configured one runs, 34 when the import call fails.
std::unique_ptr<TEPGDestination> CreateDVBViewerDestination(TDVBViewerAccess& access, const QString& dvbviewerFileName);
