#pragma once

#include "ui/UFileDialogs.h"
#include "ui/UMessageBoxes.h"

#include <QApplication>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QRect& rect, std::ostream* os)
{
    *os << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
}
inline void PrintTo(const QPoint& point, std::ostream* os)
{
    *os << point.x() << ',' << point.y();
}

// Records every message box and answers from a list (when the list is empty: OK, or No for Yes/No).
class TBoxRecorder final : public TMessageBoxHandler
{
public:
    TBoxAnswer Show(QWidget* parent, const TBoxRequest& request) override;

    QStringList Texts() const;
    QList<TBoxRequest> Shown;
    QList<TBoxAnswer> Answers;
    // Runs inside the box, before it answers (a test may look at the windows then).
    std::function<void(const TBoxRequest&)> OnShow;
};

// Each test gets a data folder of its own with the delivered files, no jobs, default settings, an
// interactive run state and recorded message boxes.
class GuiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString DataFile(const QString& name) const;
    // Runs the interactive program from its start, with its windows and the secrets of the data folder, until
    // something quits the event loop; returns its exit code.
    int RunInteractiveTavo() const;
    void WriteScript(const QString& name, const QByteArray& body) const;

    QTemporaryDir FDir;
    TBoxRecorder FBoxes;
};

// Runs action as soon as a modal dialog of type T is open (polled from the event loop), so that a test can
// drive windows shown with exec().
template <typename T> void WhenModal(std::function<void(T*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}

template <typename T> T* Child(QWidget* window, const char* name)
{
    T* child = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}
