/*
 * Gives the GUI tests a fixed set of channels and a catalog of every window they open. SetUp
 * empties the channel lists and fills them with 40 long-named DVBViewer and XMLTV channels. It
 * then takes a channel pair from them and installs an ask-pair handler that always answers no.
 * TearDown removes the handler and empties the lists again. Windows() returns one factory per
 * window, and the three search windows each call Pairing(), which makes and shows one pairing
 * window on first use and hands back that same window afterwards.
 */
#include "WindowCatalog.h"

#include "core/UFolders.h"
#include "ui/UAbout.h"
#include "ui/UAutomate.h"
#include "ui/UEPGFormat.h"
#include "ui/UEditJob.h"
#include "ui/UFileDialogs.h"
#include "ui/UHelp.h"
#include "ui/UInstall.h"
#include "ui/ULogViewer.h"
#include "ui/UMain.h"
#include "ui/UMessageBoxes.h"
#include "ui/UOptions.h"
#include "ui/UOrphants.h"
#include "ui/UPairSearch.h"
#include "ui/UPairing.h"
#include "ui/UPairingDialogs.h"
#include "ui/USuggestPairs.h"
#include "ui/UTaskDialog.h"

#include <QFileDialog>
#include <QTest>

namespace {

// Runs before filling and after each test, so every test starts from the same 40 channels.
void ClearChannels()
{
    ClearChannelPairs();
    ClearXMLTVChannels();
    ClearDVBVChannels();
}

// Channels with long names, as real channel lists have, so that windows show how they cope with them.
void AddChannels()
{
    // Channel i gets SID 100 + i and number i; even i are radio and odd i are TV, with Category
    // and IsRadio agreeing. For example, i = 3 is TV, named "Channel 03 with a rather long name
    // HD".
    for (int i = 0; i < 40; ++i) {
        auto channel = std::make_unique<TDVBVChannel>();
        channel->rEPGChannelID.SetSID(static_cast<uint16_t>(100 + i));
        channel->rEPGChannelID.SetTunerType(2);
        channel->ChannelNo = i;
        channel->Root = QStringLiteral("Astra 19.2E");
        channel->Category = i % 2 ? QStringLiteral("TV") : QStringLiteral("Radio");
        channel->IsRadio = i % 2 == 0;
        channel->Name = QStringLiteral("Channel %1 with a rather long name HD").arg(i, 2, 10, QLatin1Char('0'));
        DVBVChannels().Add(std::move(channel));
        // The XMLTV side uses an unpadded number, so i = 3 gives ID "channel3.example.org" and
        // name "Channel 3"; it is flagged for both channel and programme elements.
        XMLTVChannels().Add(std::make_unique<TXMLTVChannel>(
            TXMLTVChannel{QStringLiteral("channel%1.example.org").arg(i), QStringLiteral("Channel %1").arg(i),
                          uint8_t(umChannelElement | umProgrammeElement)}));
    }
}

} // namespace

void WindowCatalogTest::SetUp()
{
    GuiTest::SetUp();
    ClearChannels();
    AddChannels();
    // Needs the channels added just above: the pair joins XMLTV channel 0 with DVBViewer channel
    // 1, and the timings window is built from it.
    FPair.ID = XMLTVChannels().At(0)->ID;
    FPair.rEPGChannelID = DVBVChannels().At(1)->rEPGChannelID;
    // Any pairing question a window raises is answered no at once, so no window waits for a user.
    SetAskPairHandler([](QWidget*, const TAskPairRequest&) { return TAskPairAnswer::apNo; });
}

void WindowCatalogTest::TearDown()
{
    GuiTest::TearDown();
    // Reset so that later tests do not inherit the handler.
    SetAskPairHandler(nullptr);
    ClearChannels();
}

TfrmPairing* WindowCatalogTest::Pairing()
{
    // FPairing is a QPointer, so once the pairing window is deleted it reads null and the next
    // call makes and shows a new one.
    if (!FPairing) {
        FPairing = new TfrmPairing;
        ShowAndWait(FPairing);
    }
    return FPairing;
}

void WindowCatalogTest::ShowAndWait(QWidget* window)
{
    window->show();
    // A window that is not exposed in time fails the test without stopping it, and its object name
    // says which window it was.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window)) << window->objectName().toStdString();
}

QList<TWindowCase> WindowCatalogTest::Windows()
{
    // Captured by value below, because the lambdas outlive this function's locals; its DVBViewer
    // text is the name of channel 1.
    TAskPairRequest ask;
    ask.Caption = QStringLiteral("Pair?");
    ask.XMLTVText = QStringLiteral("Channel 1");
    ask.DVBVText = QStringLiteral("Channel 01 with a rather long name HD");
    ask.StopAndIgnore = true;
    ask.Timings = true;
    // Suggests channel 2 of each list as a pair; At(2) relies on the channels SetUp added.
    const TSuggestedPair suggestion{XMLTVChannels().At(2), DVBVChannels().At(2), 90, QStringLiteral("same name")};
    // No entry sets Fits, so every window here is expected to fit each screen.
    return {
        {"main window", [] { return new TfrmMain; }},
        {"job editor", [] { return new TfrmEditJob; }},
        {"options", [] { return new TfrmOptions; }},
        {"automate", [] { return new TfrmAutomate; }},
        {"format editor", [] { return new TfrmEPGFormat; }},
        {"help", [] { return new TfrmHelp(HelpTopicName(htMain), htMain); }},
        {"log viewer", [] { return new TfrmTavoLog; }},
        {"about box", [] { return new TAboutBox; }},
        {"install, DVBViewer or media server", [] { return new TfrmInstall; }},
        {"install, DVBViewer", [] { return new TfrmInstall(nullptr, TInstallWays::iwDVBViewer); }},
        {"progress", [] { return new TfrmTaskDialog; }},
        {"information", [] { return new TfrmMessageInfo(nullptr, QStringLiteral("Heading"), QStringLiteral("Text")); }},
        {"error", [] { return new TfrmMessageError(nullptr, QStringLiteral("Heading"), QStringLiteral("Text")); }},
        {"pairing", [this] { return Pairing(); }},
        {"DVBViewer search",
         [this] {
             // The pairing window is both the parent and the form the search works on, so all
             // three searches share one pairing window.
             auto* search = new TfrmDVBVSearch(Pairing());
             search->SetPairingForm(Pairing());
             return search;
         }},
        {"XMLTV search",
         [this] {
             auto* search = new TfrmXMLTVSearch(Pairing());
             search->SetPairingForm(Pairing());
             return search;
         }},
        {"pair search",
         [this] {
             auto* search = new TfrmPairSearch(Pairing());
             search->SetPairingForm(Pairing());
             return search;
         }},
        {"auto pair", [] { return new TfrmAutoPair; }},
        {"DVBViewer hide filter", [] { return new TfrmHideFilter(nullptr, true, 0); }},
        {"XMLTV hide filter", [] { return new TfrmHideFilter(nullptr, false, 0); }},
        {"ask pair", [ask] { return new TfrmAskPair(nullptr, ask); }},
        {"timings", [this] { return new TfrmTimeShare(nullptr, FPair, QStringLiteral("X"), QStringLiteral("D")); }},
        {"orphants",
         [] { return new TfrmDeleteOrphantsCustom(nullptr, dxNoWhere, {QStringLiteral("gone.example.org")}); }},
        {"suggest pairs", [suggestion] { return new TfrmSuggestPairs(nullptr, {suggestion}); }},
        {"program dialog",
         [] {
             // release() hands the dialog to the caller as a plain pointer, like the other
             // factories.
             return CreateProgramDialog(nullptr, QStringLiteral("Select Grabber Executable"), DataFolder()).release();
         }},
    };
}
