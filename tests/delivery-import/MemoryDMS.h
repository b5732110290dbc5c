#pragma once

// A DVBViewer Media Server held in memory: it answers the import's requests and keeps the uploaded documents.

#include "core/UGlobals.h"
#include "core/URunState.h"
#include "delivery/uHTTPpost.h"

#include <QStringList>
#include <QThread>

#include <memory>

// What the in-memory media server saw.
struct TMemoryServer
{
    QStringList Requests;
    QStringList Documents;     // the uploaded documents, as UTF-8 decoded
    QList<QByteArray> Uploads; // the same documents, byte for byte as sent
    int FailPostNumber = 0;    // this upload (from 1) fails
    int PostMSecs = 0;         // each upload takes this long
    QList<int> ImportThreads;  // the import threads reported at each poll of the import state (then 0)
};

class TMemoryDMS final : public TDMSAccess
{
public:
    explicit TMemoryDMS(std::shared_ptr<TMemoryServer> server) : FServer(std::move(server)) {}

    QString Get(const QString& request) override
    {
        FServer->Requests.append(request);
        if (request.isEmpty())
            return QStringLiteral("<html><body>DVBViewer Media Server</body></html>");
        if (request == QLatin1String("api/version.html"))
            return QStringLiteral("<version iver=\"50397185\">DVBViewer Media Server 3.1.0.1</version>");
        if (request == QLatin1String("api/status2.html"))
            return QStringLiteral("<status><rights>full</rights></status>");
        if (request == QLatin1String("api/epgstatus.html")) {
            const int threads = FServer->ImportThreads.isEmpty() ? 0 : FServer->ImportThreads.takeFirst();
            return QStringLiteral("<epgstatus><importstate>%1</importstate></epgstatus>").arg(threads);
        }
        if (request == QLatin1String("api/epgclear.html?source=4") ||
            request == QLatin1String("tasks.html?task=AutoTimer&aktion=tasks"))
            return QStringLiteral("OK");
        SetErrorTypeIfNone(25);
        throw TavoException(QStringLiteral("404: ") + request);
    }
    void PostEPG(const QByteArray& utf8Document, const TStopRequested&) override
    {
        FServer->Requests.append(QStringLiteral("POST"));
        if (FServer->PostMSecs > 0)
            QThread::msleep(unsigned(FServer->PostMSecs));
        if (FServer->Documents.size() + 1 == FServer->FailPostNumber) {
            SetErrorTypeIfNone(26);
            throw TavoException(QStringLiteral("500: Internal server error"));
        }
        FServer->Documents.append(QString::fromUtf8(utf8Document));
        FServer->Uploads.append(utf8Document);
    }

private:
    std::shared_ptr<TMemoryServer> FServer;
};
