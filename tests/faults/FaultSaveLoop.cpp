// Saves one of the program's files over and over, version A and B in turn, until it is killed.
// usage: fault_save_loop ini|enc|pairings FOLDER/
#include "FaultFiles.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QByteArray which = argv[1];
    const TFaultFile kind = which == "ini"   ? TFaultFile::ffConfigIni
                            : which == "enc" ? TFaultFile::ffConfigEnc
                                             : TFaultFile::ffPairings;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    for (unsigned long round = 0;; ++round) {
        SaveFaultFile(kind, folder, round % 2 ? QStringLiteral("B") : QStringLiteral("A"));
        if (round == 0) {
            std::puts("SAVED");
            std::fflush(stdout);
        }
    }
}
