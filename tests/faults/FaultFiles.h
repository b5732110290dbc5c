#pragma once
// The three files a run must never leave torn, written and read back through the program's own code. Each
// version holds many entries, so that a save takes long enough to be interrupted in the middle.

#include "core/UCryptVars.h"
#include "core/UGlobals.h"
#include "core/USettings.h"
#include "pairing/UChannels.h"
#include "pairing/UPairingsFile.h"

#include <QDir>
#include <QFile>

inline constexpr int FaultEntries = 1000;

enum class TFaultFile { ffConfigIni, ffConfigEnc, ffPairings };

inline const char* FaultFileName(TFaultFile kind)
{
    switch (kind) {
    case TFaultFile::ffConfigIni:
        return "Config.ini";
    case TFaultFile::ffConfigEnc:
        return "Config.enc";
    case TFaultFile::ffPairings:
        break;
    }
    return "Pairings.xml";
}

// Writes version ("A", "B", ...) of the file into the folder (ending in "/"); raises what the save raises,
// or TavoException with the reason the store gave.
inline void SaveFaultFile(TFaultFile kind, const QString& folder, const QString& version)
{
    switch (kind) {
    case TFaultFile::ffConfigIni: {
        TSettings store;
        store.Open(folder);
        for (int i = 0; i < FaultEntries; ++i)
            store.WriteString(QStringLiteral("Globals"), QStringLiteral("Entry%1").arg(i), version);
        store.Save();
        return;
    }
    case TFaultFile::ffConfigEnc: {
        TCryptVars store(folder + QStringLiteral("Config.enc"));
        for (int i = 0; i < FaultEntries; ++i)
            store.SetEncValue(QStringLiteral("Globals"), QStringLiteral("Entry%1").arg(i), version);
        if (store.SaveFile() != TFileSaveError::seNone)
            throw TavoException(store.LastSaveFailure());
        return;
    }
    case TFaultFile::ffPairings:
        ClearChannelPairs();
        for (int i = 0; i < FaultEntries; ++i) {
            auto pair = std::make_unique<TChannelPair>();
            pair->ID = QStringLiteral("ch%1.%2.tv").arg(i).arg(version);
            pair->rEPGChannelID.ID = 562954319130000 + i;
            ChannelPairs().Add(std::move(pair));
        }
        if (!SavePairings(folder + QStringLiteral("Pairings.xml")))
            throw TavoException(QStringLiteral("Pairings.xml was not saved"));
        return;
    }
}

// The version the file holds when it is whole: every entry of one version. Empty when it is not.
inline QString FaultFileVersion(TFaultFile kind, const QString& folder)
{
    QStringList versions;
    switch (kind) {
    case TFaultFile::ffConfigIni: {
        TSettings store;
        store.Open(folder);
        for (int i = 0; i < FaultEntries; ++i)
            versions << store.ReadString(QStringLiteral("Globals"), QStringLiteral("Entry%1").arg(i), QString());
        break;
    }
    case TFaultFile::ffConfigEnc: {
        TCryptVars store(folder + QStringLiteral("Config.enc"));
        store.LoadAndValidateFile();
        if (store.EnCryptionState() != TEncryptionState::esOK)
            return {};
        for (int i = 0; i < FaultEntries; ++i)
            versions << store.GetEncValue(QStringLiteral("Globals"), QStringLiteral("Entry%1").arg(i));
        break;
    }
    case TFaultFile::ffPairings:
        ClearChannelPairs();
        try {
            LoadPairings(TWorkerSteps{}, folder + QStringLiteral("Pairings.xml"));
        } catch (const std::exception&) {
            return {};
        }
        for (int i = 0; i < ChannelPairs().Count(); ++i)
            versions << ChannelPairs().At(i)->ID.section(QLatin1Char('.'), 1, 1);
        if (versions.size() != FaultEntries)
            return {};
        break;
    }
    versions.removeDuplicates();
    return versions.size() == 1 ? versions.first() : QString();
}
