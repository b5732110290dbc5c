#pragma once

#include "delivery/UThreads.h"

#include <memory>

class TDMSClient;
class TDVBViewerAccess;

// Chunks as UTF-8 multipart uploads to the media server, posted on a thread of their own while the import reads
// on; at most one chunk is on its way. A failed upload sets ErrorType 18 and raises. delayMs is kept between
// the end of one upload and the start of the next.
std::unique_ptr<TEPGDestination> CreateMediaServerDestination(TDMSClient& client, int delayMs);
// Chunks as UTF-16 documents to DVBViewer's EPG import: ErrorType 8 when DVBViewer cannot be reached, 20 when
// another DVBViewer than the configured one runs, 34 when the import call fails. delayMs is waited after each.
std::unique_ptr<TEPGDestination> CreateDVBViewerDestination(TDVBViewerAccess& access, const QString& dvbviewerFileName,
                                                            int delayMs);
