#include "ui/UMain.h"

#include "core/UJobSettings.h"

#include <QHeaderView>
#include <QTreeWidget>

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tavo"));
    lvXMLTVJobs = new QTreeWidget(this);
    lvXMLTVJobs->setObjectName(QStringLiteral("lvXMLTVJobs"));
    lvXMLTVJobs->setRootIsDecorated(false);
    lvXMLTVJobs->setHeaderLabels({QStringLiteral("XMLTV data"), QStringLiteral("Grabber Executable/URL"),
                                  QStringLiteral("Parameters"), QStringLiteral("Import")});
    setCentralWidget(lvXMLTVJobs);
    resize(760, 360);
    RefreshJobList();
}

void TfrmMain::RefreshJobList()
{
    lvXMLTVJobs->clear();
    for (const TJobSettings& job : XMLTVJobList()) {
        const QString grabber = job.EncryptURL && !job.Grabber.isEmpty() ? QString(12, QChar(0x2022)) : job.Grabber;
        lvXMLTVJobs->addTopLevelItem(
            new QTreeWidgetItem({job.GrabbedFile, grabber, job.GrabberParameters,
                                 job.DontImportFile ? QStringLiteral("No") : QStringLiteral("Yes")}));
    }
}
