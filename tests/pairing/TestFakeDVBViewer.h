#pragma once

#include "core/UDVBViewerAccess.h"
#include "core/UGlobals.h"

#include <QStringList>

// DVBViewer's channel manager and favourites manager, answering from tables set by the test.
class TFakeDVBViewer final : public TDVBViewerAccess
{
public:
    bool IsRunning() override { return true; }
    QString ProgramFolder() override { return QStringLiteral("/opt/DVBViewer/"); }
    int ShowQuestionBox(const QString&, const QString&, const QString&, int, const QString&) override { return 0; }
    void SendCommand(int) override {}
    bool Launch(const QString&, const QString&, QString*) override { return true; }

    void Connect() override
    {
        if (FailOnConnect)
            throw TavoException(QStringLiteral("DVBViewer does not answer"));
        // Connections goes up on Connect and down on Disconnect, so a test can check that the two
        // calls were balanced.
        ++Connections;
    }
    void Disconnect() override { --Connections; }
    TDVBViewerChannelTable ChannelList() override
    {
        ++ChannelListCalls;
        if (FailOnChannelList)
            throw TavoException(QStringLiteral("channel manager gone"));
        // Returns Table by value, after counting the call.
        return Table;
    }
    bool IsFavorite(const QString& favoriteKey) override
    {
        // Each key is recorded before the failure check, so a key that makes the call throw still
        // appears in AskedKeys.
        AskedKeys.append(favoriteKey);
        if (FailOnFavorite && favoriteKey.endsWith(QStringLiteral("|Fav")))
            throw TavoException(QStringLiteral("favourites manager gone"));
        return Favorites.contains(favoriteKey);
    }

    TDVBViewerChannelTable Table;
    QStringList Favorites;
    QStringList AskedKeys;
    bool FailOnConnect = false;
    bool FailOnChannelList = false;
    bool FailOnFavorite = false;
    int ChannelListCalls = 0;
    int Connections = 0;
};

// One row of DVBViewer's channel list with the columns the program reads.
inline QVariantList ChannelRow(const QString& name, int flags, int tunerType, int sid, int tid, int nid,
                               int column20 = 0)
{
    // The row has 27 columns. Those not set here stay as empty QVariants.
    QVariantList row(27);
    row[0] = QStringLiteral("Astra");
    row[1] = name;
    row[2] = QStringLiteral("Cat");
    row[3] = flags;
    row[4] = tunerType;
    row[20] = column20;
    row[23] = tid;
    row[25] = nid;
    row[26] = sid;
    return row;
}
