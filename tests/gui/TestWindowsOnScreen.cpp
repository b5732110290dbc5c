// Windows on the screens a user may have. The test program runs once per screen set-up (see CMakeLists.txt): one
// 1024x768 screen at scale 1 and at scale 2, and two screens side by side. Every window opens fully on one screen,
// a place kept from a larger screen is brought back, and dialogs taller than the screen scroll with their buttons
// in sight.
#include "WindowCatalog.h"

#include "ui/UEditJob.h"
#include "ui/UHelp.h"
#include "ui/UMain.h"
#include "ui/UScreenFit.h"
#include "ui/UVisuals.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace {

std::string Text(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

// The window, frame included, lies on the available area of one screen.
::testing::AssertionResult FullyOnAScreen(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(frame))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << window->objectName().toStdString() << " stands at " << Text(frame)
                                         << ", its screen offers " << Text(window->screen()->availableGeometry());
}

// A button the user reaches without scrolling: all of it inside its window.
::testing::AssertionResult InSight(const QWidget* button)
{
    const QWidget* window = button->window();
    const QRect rect(button->mapTo(window, QPoint(0, 0)), button->size());
    if (button->isVisibleTo(window) && window->rect().contains(rect))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << button->objectName().toStdString() << " at " << Text(rect)
                                         << " in a window of " << Text(window->rect());
}

bool InScrollArea(const QWidget* widget)
{
    for (const QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const QScrollArea*>(w))
            return true;
    }
    return false;
}

// "1024x768@2,1600x1000@1": each screen's size in the display's own pixels and its scale.
QString ScreensSeen()
{
    QStringList seen;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
        seen.append(
            QStringLiteral("%1x%2@%3").arg(pixels.width()).arg(pixels.height()).arg(screen->devicePixelRatio()));
    }
    return seen.join(QLatin1Char(','));
}

// The run's screens are the ones its CMake entry asks for: the tests below mean something on each.
TEST(ScreenSetUp, TheDisplayHasTheScreensTheRunAsksFor)
{
    const QString asked = qEnvironmentVariable("TAVO_TEST_SCREENS");
    if (asked.isEmpty())
        GTEST_SKIP() << "run without TAVO_TEST_SCREENS; the display has " << ScreensSeen().toStdString();
    EXPECT_EQ(ScreensSeen(), asked);
}

TEST(ScreenFit, AFrameThatFitsStaysAndAnyOtherIsCentredAndShrunk)
{
    const QRect screen(0, 0, 1024, 768);
    const QRect second(1024, 0, 1600, 1000);
    struct TCase
    {
        const char* Name;
        QRect Frame;
        QRect Available;
        QSize Minimum;
        QRect Expected;
    };
    const TCase cases[] = {
        {"inside", QRect(100, 100, 400, 300), screen, QSize(), QRect(100, 100, 400, 300)},
        {"touching the edges", QRect(0, 0, 1024, 768), screen, QSize(), QRect(0, 0, 1024, 768)},
        {"beyond the right edge", QRect(900, 100, 400, 300), screen, QSize(), QRect(312, 234, 400, 300)},
        {"above the top", QRect(100, -20, 400, 300), screen, QSize(), QRect(312, 234, 400, 300)},
        {"larger than the screen", QRect(50, 40, 1400, 900), screen, QSize(300, 200), QRect(0, 0, 1024, 768)},
        {"wider only", QRect(0, 100, 1100, 300), screen, QSize(), QRect(0, 234, 1024, 300)},
        {"minimum larger than the screen", QRect(300, 300, 1200, 500), screen, QSize(1200, 300),
         QRect(0, 134, 1200, 500)},
        {"on the second screen", QRect(1100, 50, 800, 600), second, QSize(), QRect(1100, 50, 800, 600)},
        {"off the second screen", QRect(2500, 900, 800, 600), second, QSize(), QRect(1424, 200, 800, 600)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FitFrame(c.Frame, c.Available, c.Minimum), c.Expected);
    }
}

class ScreensTest : public WindowCatalogTest
{
protected:
    // A place and size as a larger desktop left them: the window's frame beyond the right and bottom edges.
    static void StoreBeyondTheScreen(TVisualsStore& store, const QString& section, const QScreen* screen)
    {
        const QRect available = screen->availableGeometry();
        store.WriteInteger(section, QStringLiteral("Left"), available.right() - 60);
        store.WriteInteger(section, QStringLiteral("Top"), available.bottom() - 40);
        store.WriteInteger(section, QStringLiteral("Width"), 1400);
        store.WriteInteger(section, QStringLiteral("Height"), 900);
        store.WriteInteger(section, QStringLiteral("WindowState"), 0);
    }
};

TEST_F(ScreensTest, EveryWindowOpensFullyOnAScreenWithItsButtonsInSight)
{
    for (const TWindowCase& c : Windows()) {
        SCOPED_TRACE(c.Name);
        QWidget* window = c.Create();
        ShowAndWait(window);
        if (c.Fits) {
            EXPECT_TRUE(FullyOnAScreen(window));
        }
        for (const QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->window() == window && button->isVisibleTo(window) && !InScrollArea(button)) {
                EXPECT_TRUE(InSight(button));
            }
        }
    }
}

// The main window and the dialogs follow one rule: a kept place is given back only where the window fits.
TEST_F(ScreensTest, APlaceKeptFromALargerScreenIsBroughtBackFullyVisible)
{
    struct TCase
    {
        const char* Name;
        const char* Section;
        std::function<QWidget*()> Create;
    };
    const TCase cases[] = {
        {"main window", "frmMain", [] { return new TfrmMain; }},
        {"job editor", "frmEditJob", [] { return new TfrmEditJob; }},
        {"help window", "frmHelp", [] { return new TfrmHelp(HelpTopicName(htMain), htMain); }},
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + " beyond " + screen->name().toStdString());
            {
                TVisualsStore store(DataFile(QLatin1String(VisualsFileName)));
                StoreBeyondTheScreen(store, QLatin1String(c.Section), screen);
                store.Save();
            }
            // The main window reads the file itself and is the store of the others.
            std::unique_ptr<TfrmMain> main;
            std::unique_ptr<TVisualsStore> store;
            if (QLatin1String(c.Section) != QLatin1String("frmMain")) {
                store = std::make_unique<TVisualsStore>(DataFile(QLatin1String(VisualsFileName)));
                SetVisuals(store.get());
            }
            std::unique_ptr<QWidget> window(c.Create());
            ShowAndWait(window.get());
            EXPECT_TRUE(FullyOnAScreen(window.get()));
            window.reset();
            if (store)
                SetVisuals(nullptr);
        }
    }
}

// What fits is left where the user put it, on whichever screen.
TEST_F(ScreensTest, APlaceThatFitsIsGivenBackAsItWas)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        SCOPED_TRACE(screen->name().toStdString());
        const QRect available = screen->availableGeometry();
        const QPoint place = available.topLeft() + QPoint(20, 10);
        {
            TVisualsStore store(DataFile(QLatin1String(VisualsFileName)));
            store.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Left"), place.x());
            store.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Top"), place.y());
            store.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Width"), available.width() / 2);
            store.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Height"), available.height() / 2);
            store.Save();
        }
        TfrmMain window;
        ShowAndWait(&window);
        EXPECT_EQ(window.frameGeometry().topLeft(), place);
        EXPECT_EQ(window.size(), window.size().expandedTo(window.minimumSize()));
        if (window.minimumWidth() <= available.width() / 2) {
            EXPECT_EQ(window.width(), available.width() / 2);
        }
        EXPECT_TRUE(FullyOnAScreen(&window));
    }
}

// At scale 2 on a 1024x768 screen the job editor's fields are far taller than the screen: they scroll, and OK,
// Cancel and Help stay on the screen.
TEST_F(ScreensTest, TheJobEditorFitsTheScreenWithOKCancelAndHelpOnIt)
{
    TfrmEditJob editor;
    ShowAndWait(&editor);
    const QRect available = editor.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(editor.frameGeometry())) << Text(editor.frameGeometry());
    for (const char* name : {"btnOK", "btnCancel", "btnHelp"}) {
        const auto* button = Child<QPushButton>(&editor, name);
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(InSight(button));
        EXPECT_TRUE(available.contains(onScreen)) << name << " at " << Text(onScreen);
    }
    // Everything else is reached by scrolling, never cut off.
    auto* area = Child<QScrollArea>(&editor, "sbContent");
    const QSize content = area->widget()->minimumSizeHint();
    EXPECT_GE(area->widget()->width(), content.width());
    EXPECT_GE(area->widget()->height(), content.height());
    if (area->widget()->height() > area->viewport()->height()) {
        EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    }
}

// A window opened on a screen that is no longer there comes back on one that is.
TEST_F(ScreensTest, APlaceOnAScreenThatIsGoneIsBroughtBack)
{
    {
        TVisualsStore store(DataFile(QLatin1String(VisualsFileName)));
        store.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Left"), 9000);
        store.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Top"), -3000);
        store.Save();
    }
    TfrmMain window;
    ShowAndWait(&window);
    EXPECT_TRUE(FullyOnAScreen(&window));
}

// Pictures of every window as it opens on this run's screens, for the documentation, written only when
// TAVO_SCREENSHOT_DIR names a folder: "<screens>-<window>.png".
TEST_F(ScreensTest, WindowPicturesOnTheseScreens)
{
    const QString folder = qEnvironmentVariable("TAVO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TAVO_SCREENSHOT_DIR not set";
    const QString screens = ScreensSeen().replace(QLatin1Char(','), QLatin1Char('+'));
    // A grabber as they are named, for the program dialog.
    WriteScript(QStringLiteral("tv_grab_fi_the_grabber_for_finland"), "exit 0");
    for (const TWindowCase& c : Windows()) {
        QWidget* window = c.Create();
        ShowAndWait(window);
        QApplication::processEvents();
        const QString name =
            QString::fromUtf8(c.Name).replace(QRegularExpression(QStringLiteral("[^A-Za-z]+")), QStringLiteral("-"));
        EXPECT_TRUE(window->grab().save(folder + QLatin1Char('/') + screens + QLatin1Char('-') + name +
                                        QStringLiteral(".png")));
    }
}

} // namespace
