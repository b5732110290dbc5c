/*
 * Resets global state for each GUI test and records its message boxes. SetUp points TAVO_DATA_DIR
 * at the test's temporary folder and installs the default files there, then empties the job list,
 * resets settings and run state and installs the box recorder. TearDown deletes leftover top-level
 * windows before unhooking the recorder.
 */
#include "GuiFixture.h"

#include "app/UStartup.h"
#include "core/UCryptVars.h"
#include "core/UFolders.h"
#include "core/UJobSettings.h"
#include "core/URunState.h"
#include "core/USettings.h"
#include "ui/UStartupUi.h"

#include <QFile>
#include <QPointer>

TBoxAnswer TBoxRecorder::Show(QWidget*, const TBoxRequest& request)
{
    Shown.append(request);
    // OnShow runs before an answer is taken, so it can still queue the answer for this very box.
    if (OnShow)
        OnShow(request);
    if (!Answers.isEmpty())
        return Answers.takeFirst();
    // YesNo is tested first, so a request with both flags gets No.
    if (request.YesNo)
        return TBoxAnswer::baNo;
    return request.OkCancel ? TBoxAnswer::baCancel : TBoxAnswer::baOK;
}

QStringList TBoxRecorder::Texts() const
{
    QStringList texts;
    for (const TBoxRequest& request : Shown)
        texts.append(request.Heading.isEmpty() ? request.Text : request.Heading + QLatin1Char('|') + request.Text);
    return texts;
}

void GuiTest::SetUp()
{
    ASSERT_TRUE(FDir.isValid());
    qputenv("TAVO_DATA_DIR", FDir.path().toUtf8());
    ASSERT_TRUE(InstallDefaultDataFiles(DataFolder()));
    XMLTVJobList().clear();
    GlobalSettings() = TGlobalSettings{};
    RunMode = TRunMode::rmSetUp;
    Silent = false;
    ErrorType = 0;
    SetMessageBoxHandler(&FBoxes);
}

void GuiTest::TearDown()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->parentWidget())
            windows.append(window);
    }
    // Deleting one window can destroy another in the list; QPointer then reads null, and deleting
    // null does nothing.
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
    SetMessageBoxHandler(nullptr);
    ResetFileDialogs();
    XMLTVJobList().clear();
    ErrorType = 0;
}

QString GuiTest::DataFile(const QString& name) const
{
    return DataFolder() + name;
}

void GuiTest::WriteScript(const QString& name, const QByteArray& body) const
{
    QFile file(DataFile(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int GuiTest::RunInteractiveTavo() const
{
    TWidgetStartupUi ui;
    TCryptVarsTavo secrets(DataFile(QLatin1String(EncFileName)));
    TStartupOptions options;
    options.Arguments = {QStringLiteral("tavo")};
    options.Ui = &ui;
    options.Secrets = &secrets;
    return RunTavo(options);
}
