#pragma once

#include <QMainWindow>

class QTreeWidget;

// The main window: the job list of the running program.
class TfrmMain final : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);

    void RefreshJobList();

private:
    QTreeWidget* lvXMLTVJobs = nullptr;
};
