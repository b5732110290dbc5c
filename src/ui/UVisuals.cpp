#include "ui/UVisuals.h"

#include "core/UTextFile.h"

#include <QFile>
#include <QHeaderView>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace {

TVisualsStore* Store = nullptr;

const char* NormalRectProperty = "tavoNormalRect";
const QString MaximizedSuffix = QStringLiteral(".Maximized");

QString SectionOf(const QWidget* window)
{
    return window->objectName();
}

// The rectangle a window has when neither minimized nor maximized.
QRect NormalRect(const QWidget* window)
{
    if (!window->isMaximized() && !window->isFullScreen())
        return window->geometry();
    const QRect normal = window->normalGeometry();
    if (normal.isValid())
        return normal;
    return window->property(NormalRectProperty).toRect();
}

} // namespace

TVisualsStore::TVisualsStore(QString fileName) : FFileName(std::move(fileName))
{
    if (QFile::exists(FFileName))
        FIni.SetText(ReadTextFile(FFileName));
}

void TVisualsStore::Save() const
{
    WriteTextFile(FFileName, SplitTextLines(FIni.Text()));
}

int TVisualsStore::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    const int value = FIni.ReadString(section, key, QString()).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

void TVisualsStore::WriteInteger(const QString& section, const QString& key, int value)
{
    FIni.WriteString(section, key, QString::number(value));
}

void TVisualsStore::RestoreWindow(QWidget* window, bool sizable)
{
    if (window->isMinimized())
        return;
    const QString section = SectionOf(window);
    const int current = window->isMaximized() ? 2 : 0;
    if (!FIni.ValueExists(section, QStringLiteral("WindowState")))
        WriteInteger(section, QStringLiteral("WindowState"), current);
    const int state = sizable ? ReadInteger(section, QStringLiteral("WindowState"), current) : 0;
    if (!window->isMaximized()) {
        QRect rect = window->geometry();
        auto readOrWrite = [&](const QString& key, int currentValue) {
            if (!FIni.ValueExists(section, key))
                WriteInteger(section, key, currentValue);
            return ReadInteger(section, key, currentValue);
        };
        rect.moveTop(readOrWrite(QStringLiteral("Top"), rect.top()));
        rect.moveLeft(readOrWrite(QStringLiteral("Left"), rect.left()));
        if (sizable) {
            rect.setWidth(std::max(readOrWrite(QStringLiteral("Width"), rect.width()), window->minimumWidth()));
            rect.setHeight(std::max(readOrWrite(QStringLiteral("Height"), rect.height()), window->minimumHeight()));
            window->setGeometry(rect);
        } else {
            window->move(rect.topLeft());
        }
        window->setProperty(NormalRectProperty, window->geometry());
    }
    if (state == 2)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void TVisualsStore::SaveWindow(const QWidget* window, bool sizable)
{
    if (window->isMinimized())
        return;
    const QString section = SectionOf(window);
    const QRect rect = NormalRect(window);
    WriteInteger(section, QStringLiteral("Top"), rect.top());
    WriteInteger(section, QStringLiteral("Left"), rect.left());
    if (!sizable)
        return;
    WriteInteger(section, QStringLiteral("Width"), rect.width());
    WriteInteger(section, QStringLiteral("Height"), rect.height());
    WriteInteger(section, QStringLiteral("WindowState"), window->isMaximized() ? 2 : 0);
}

int TVisualsStore::ReadSize(const QWidget* window, const QString& key, int current)
{
    const QString section = SectionOf(window);
    if (!window->isMaximized()) {
        if (!FIni.ValueExists(section, key))
            WriteInteger(section, key, current);
        return ReadInteger(section, key, current);
    }
    const QString maximizedKey = key + MaximizedSuffix;
    if (!FIni.ValueExists(section, maximizedKey)) {
        const int normal = ReadInteger(section, key, current);
        WriteInteger(section, maximizedKey, static_cast<int>(std::lround(normal * 1.2)));
    }
    return ReadInteger(section, maximizedKey, current);
}

void TVisualsStore::WriteSize(const QWidget* window, const QString& key, int value)
{
    WriteInteger(SectionOf(window), window->isMaximized() ? key + MaximizedSuffix : key, value);
}

void TVisualsStore::RestoreColumns(const QWidget* window, QHeaderView* header)
{
    for (int i = 0; i < header->count(); ++i)
        header->resizeSection(i, ReadSize(window, ColumnWidthKey(i), header->sectionSize(i)));
}

void TVisualsStore::SaveColumns(const QWidget* window, const QHeaderView* header)
{
    for (int i = 0; i < header->count(); ++i)
        WriteSize(window, ColumnWidthKey(i), header->sectionSize(i));
}

TVisualsStore* Visuals()
{
    return Store;
}

void SetVisuals(TVisualsStore* store)
{
    Store = store;
}

void RestoreWindowPosition(QWidget* window, bool sizable)
{
    if (Store)
        Store->RestoreWindow(window, sizable);
}

void SaveWindowPosition(const QWidget* window, bool sizable)
{
    if (Store)
        Store->SaveWindow(window, sizable);
}

QString ColumnWidthKey(int column)
{
    return QStringLiteral("Columns[") + QString::number(column) + QStringLiteral("].Width");
}
