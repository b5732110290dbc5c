#pragma once

#include "GuiFixture.h"

#include "pairing/UChannels.h"

#include <QList>
#include <QPointer>

#include <functional>

class TfrmPairing;

// One window of the program as a test can open it.
struct TWindowCase
{
    const char* Name;
    std::function<QWidget*()> Create;
    // Whether the window is known to fit every screen the tests set up.
    bool Fits = true;
};

// The windows of the program, with the channels the pairing windows need. Windows are freed with the test.
class WindowCatalogTest : public GuiTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Every window and dialog a user meets.
    QList<TWindowCase> Windows();
    // The pairing window the search windows work on, made on first use.
    TfrmPairing* Pairing();
    // Shows a window as the program does (modal dialogs without their own event loop) and waits for it.
    static void ShowAndWait(QWidget* window);

    TChannelPair FPair;
    QPointer<TfrmPairing> FPairing;
};
