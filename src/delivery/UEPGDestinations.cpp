#include "delivery/UEPGDestinations.h"

#include "core/UDVBViewerAccess.h"
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "delivery/uHTTPpost.h"

#include <QFileInfo>

namespace {

class TMediaServerDestination final : public TEPGDestination
{
public:
    explicit TMediaServerDestination(TDMSClient& client) : FClient(client) {}
    TDocumentEncoding Encoding() const override { return TDocumentEncoding::deUtf8; }
    void SendChunk(const QString& document) override
    {
        FUtf8 = document.toUtf8();
        FClient.UploadChunk(FUtf8);
    }

private:
    TDMSClient& FClient;
    QByteArray FUtf8;
};

class TDVBViewerDestination final : public TEPGDestination
{
public:
    TDVBViewerDestination(TDVBViewerAccess& access, const QString& dvbviewerFileName)
        : FAccess(access), FFolder(QFileInfo(dvbviewerFileName).absolutePath() + QLatin1Char('/'))
    {
    }
    TDocumentEncoding Encoding() const override { return TDocumentEncoding::deUtf16; }
    void SendChunk(const QString& document) override
    {
        QString folder;
        try {
            folder = FAccess.ProgramFolder();
        } catch (const std::exception&) {
            Fail(8);
        }
        if (folder.compare(FFolder, Qt::CaseInsensitive) != 0)
            Fail(20);
        try {
            FAccess.ImportEPG(document);
        } catch (const std::exception& e) {
            SetErrorTypeIfNone(34);
            LogMessage(QStringLiteral("\n\rERROR TYPE: ") + ErrorTypeText(ErrorType) + QStringLiteral("\n\r"));
            LogMessage(QStringLiteral("EXCEPTION MESSAGE---") + ExceptionClassName(e) + QLatin1Char(':') +
                       ExceptionMessage(e));
            throw TavoException(ErrorLine(34));
        }
    }

private:
    [[noreturn]] static void Fail(int32_t code)
    {
        SetErrorTypeIfNone(code);
        throw TavoException(ErrorLine(code));
    }

    TDVBViewerAccess& FAccess;
    QString FFolder;
};

} // namespace

std::unique_ptr<TEPGDestination> CreateMediaServerDestination(TDMSClient& client)
{
    return std::make_unique<TMediaServerDestination>(client);
}

std::unique_ptr<TEPGDestination> CreateDVBViewerDestination(TDVBViewerAccess& access, const QString& dvbviewerFileName)
{
    return std::make_unique<TDVBViewerDestination>(access, dvbviewerFileName);
}
