#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>

// A long wait made visible: the busy cursor over the program's windows and a text in a status label, until
// End or the end of the object.
class TBusyIndicator final
{
public:
    explicit TBusyIndicator(QLabel* status) : FStatus(status) {}
    ~TBusyIndicator() { End(); }
    Q_DISABLE_COPY_MOVE(TBusyIndicator)

    // Qt::WaitCursor while the windows cannot be used, Qt::BusyCursor while they can (a progress dialog).
    void Show(const QString& text, Qt::CursorShape cursor = Qt::WaitCursor);
    void End();

private:
    QPointer<QLabel> FStatus;
    bool FActive = false;
};
