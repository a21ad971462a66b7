// Spin edit, check box, combo box, list box, labels, progress bar, timer,
// notebooks, menus and the explorer bar.
#include "Application.h"
#include "ExplorerBar.h"
#include "ExtCtrls.h"
#include "ListView.h"
#include "Menus.h"
#include "Notebook.h"
#include "SpinEdit.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

#include <atomic>
#include <thread>

namespace {

struct ErrorBoxCapture {
    QStringList texts;
    ErrorBoxCapture()
    {
        // Routes every exception bound for the standard error box into texts, without the caption,
        // so a test can check what the user would have read without a box waiting for a click; the
        // hook captures this, so it must be cleared before the object goes away.
        SetShowExceptionHook([this](const QString&, const QString& text) { texts << text; });
    }
    // Clearing the hook with an empty function keeps a later exception from writing into a
    // destroyed object.
    ~ErrorBoxCapture() { SetShowExceptionHook({}); }
};

// Processes events until `done` holds or about two seconds have passed.
template <class F>
bool WaitFor(F done)
{
    QElapsedTimer clock;
    clock.start();
    // Each pass handles pending events for at most 20 ms, so done is checked about every 20 ms
    // until it holds or 2000 ms have gone by.
    while (!done() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more so a condition met during the last pass still counts; false tells the caller
    // the wait timed out.
    return done();
}

// --- Spin edit -----------------------------------------------------------------

struct SpinTextCase {
    const char* name;
    const char* text;
    int expectedValue;
    // What Text() shows once Value() has read the field: the typed text when it held a whole
    // number, the minimum when it did not.
    const char* expectedTextAfterRead;
};

class SpinEditText : public ::testing::TestWithParam<SpinTextCase> {};

// Every case uses the range 1 to 254, so an unreadable text falls back to 1; for example
// "Fraction" with 1.5 reads as 1 and the field then shows "1".
TEST_P(SpinEditText, ValueIsTheTextReadAsWholeNumber)
{
    const SpinTextCase& c = GetParam();
    TSpinEdit spin(nullptr, "IPEnd");
    spin.SetMinValue(1);
    spin.SetMaxValue(254);
    spin.SetText(QString::fromUtf8(c.text));
    EXPECT_EQ(spin.Value(), c.expectedValue);
    // The read itself repairs an unreadable field, so this checks the text after the first Value()
    // call, not the text that was set.
    EXPECT_EQ(spin.Text(), QString::fromUtf8(c.expectedTextAfterRead));
    EXPECT_EQ(spin.Value(), c.expectedValue);  // reading again changes nothing
}

// A readable number is taken as typed even outside 1 to 254, with a sign and surrounding blanks
// allowed and kept in the text; hexadecimal, fractions and numbers too large for an int give the
// minimum.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpinEditText,
    ::testing::Values(SpinTextCase{"InRange", "20", 20, "20"},
                      SpinTextCase{"AboveTheMaximum", "300", 300, "300"},    // out of range counts until focus leaves
                      SpinTextCase{"Zero", "0", 0, "0"},
                      SpinTextCase{"Negative", "-5", -5, "-5"},
                      SpinTextCase{"PlusSign", "+7", 7, "+7"},
                      SpinTextCase{"BlanksAround", " 42 ", 42, " 42 "},
                      SpinTextCase{"Empty", "", 1, "1"},           // no number: the minimum, also in the text
                      SpinTextCase{"SignAlone", "-", 1, "1"},
                      SpinTextCase{"TrailingLetter", "12a", 1, "1"},
                      SpinTextCase{"Hexadecimal", "0x10", 1, "1"},
                      SpinTextCase{"Fraction", "1.5", 1, "1"},
                      SpinTextCase{"BeyondThirtyTwoBits", "99999999999", 1, "1"}),  // does not fit 32 bits
    [](const auto& info) { return std::string(info.param.name); });

// SetValue clamps rather than rejects: 20000 becomes the maximum 10000 and -3 the minimum 50,
// unlike typed text, which is read as it stands.
TEST(SpinEdit, SettingTheValueKeepsItWithinTheBounds)
{
    TSpinEdit spin(nullptr, "CSPingTimeout");
    spin.SetMinValue(50);
    spin.SetMaxValue(10000);
    spin.SetValue(250);
    EXPECT_EQ(spin.Text(), "250");
    spin.SetValue(20000);
    EXPECT_EQ(spin.Value(), 10000);
    spin.SetValue(-3);
    EXPECT_EQ(spin.Value(), 50);
}

// Steps stop at the bounds: 253 steps to 254 and a further step stays there; the Down key on a
// typed 300 lands on the maximum 254, and at the minimum 1 it stays at 1.
TEST(SpinEdit, StepsAndUpDownKeysChangeByOneWithinBounds)
{
    TSpinEdit spin(nullptr, "IPStart");
    spin.SetMinValue(1);
    spin.SetMaxValue(254);
    spin.SetValue(253);
    spin.stepBy(1);
    EXPECT_EQ(spin.Value(), 254);
    spin.stepBy(1);
    EXPECT_EQ(spin.Value(), 254);
    spin.SetText("300");  // typed, out of range
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&spin, &down);
    EXPECT_EQ(spin.Value(), 254);
    spin.SetValue(1);
    QApplication::sendEvent(&spin, &down);
    EXPECT_EQ(spin.Value(), 1);
}

// validate checks only the characters: empty, a lone sign and an out-of-range 300 are not refused,
// since bounds apply when the value is read or the focus leaves, while letters, an inner blank and
// exponent notation are refused.
TEST(SpinEdit, TypingAcceptsOnlySignAndDigits)
{
    TSpinEdit spin(nullptr, "IPEnd");
    int pos = 0;
    for (QString ok : {QString("12"), QString(""), QString("-"), QString("300")})
        EXPECT_NE(spin.validate(ok, pos), QValidator::Invalid) << ok.toStdString();
    for (QString bad : {QString("a"), QString("1 2"), QString("1e3")})
        EXPECT_EQ(spin.validate(bad, pos), QValidator::Invalid) << bad.toStdString();
}

// Leaving the field clamps the typed text in place: 300 becomes 254, 0 becomes 1, an empty field
// gets the minimum 1, and an in-range 17 is left untouched.
TEST(SpinEdit, LosingTheFocusSetsAValueOutsideTheBoundsToTheNearerBound)
{
    struct Case {
        const char* typed;
        const char* after;
    };
    for (Case c : {Case{"300", "254"}, Case{"0", "1"}, Case{"17", "17"}, Case{"", "1"}}) {
        TSpinEdit spin(nullptr, "IPEnd");
        spin.SetMinValue(1);
        spin.SetMaxValue(254);
        spin.SetText(c.typed);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&spin, &out);
        EXPECT_EQ(spin.Text(), QString::fromUtf8(c.after)) << c.typed;
    }
}

// A worker thread reads while the main thread sits in join() and handles no events, so a read that
// waited for the main thread would hang the test instead of failing it.
TEST(SpinEdit, AnotherThreadReadsTheValueWithoutTheMainThread)
{
    TSpinEdit spin(nullptr, "IPEnd");
    spin.SetMinValue(1);
    spin.SetMaxValue(254);
    spin.SetText("300");

    // The main thread is blocked in join(): the read must not need it.
    int read = 0;
    std::thread([&] { read = spin.ValueFromAnyThread(); }).join();
    EXPECT_EQ(read, 300);

    // Read from the worker, the empty field gives the minimum 1 straight away although its text is
    // still empty at that moment.
    spin.SetText("");
    std::thread([&] { read = spin.Value(); }).join();  // the plain getter is safe too
    EXPECT_EQ(read, 1);
    // The main thread then puts the minimum into the emptied field.
    EXPECT_TRUE(WaitFor([&] { return spin.Text() == "1"; }));
}

// The repair queued by a worker's read of an empty field must not overwrite text that arrived in
// between: once processEvents has run it, "25" is still there and a fresh read returns 25.
TEST(SpinEdit, TextTypedBeforeTheMainThreadRepairsItIsKept)
{
    TSpinEdit spin(nullptr, "IPEnd");
    spin.SetMinValue(1);
    spin.SetMaxValue(254);
    spin.SetText("");
    int read = 0;
    std::thread([&] { read = spin.ValueFromAnyThread(); }).join();
    EXPECT_EQ(read, 1);
    spin.SetText("25");  // the user goes on typing before the repair runs
    QCoreApplication::processEvents();
    EXPECT_EQ(spin.Text(), "25");
    std::thread([&] { read = spin.ValueFromAnyThread(); }).join();
    EXPECT_EQ(read, 25);
}

// --- Check box -----------------------------------------------------------------

TEST(CheckBox, ChangingCheckedFromCodeFiresOnClickOnlyOnAChange)
{
    // SetChecked fires OnClick only on a real change: false to false is silent, false to true is
    // the first click, true to true is silent, true to false the second.
    TCheckBox box(nullptr, "CkbWinStart");
    int clicks = 0;
    bool stateSeen = false;
    box.OnClick = [&](QObject*) {
        ++clicks;
        stateSeen = box.Checked();
    };
    box.SetChecked(false);
    EXPECT_EQ(clicks, 0);
    box.SetChecked(true);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(stateSeen);  // the handler sees the new state
    box.SetChecked(true);
    EXPECT_EQ(clicks, 1);
    box.SetChecked(false);
    EXPECT_EQ(clicks, 2);
}

TEST(CheckBox, UserClickFiresOnceAndItsExceptionGoesToTheErrorBox)
{
    ErrorBoxCapture errors;
    TCheckBox box(nullptr, "CkbWinStart");
    int clicks = 0;
    box.OnClick = [&](QObject*) {
        ++clicks;
        // Only the unchecking click fails, so exactly one error is expected after two clicks.
        if (!box.Checked())
            throw Exception("Unable to open key");
    };
    box.click();  // as the user's click: checks
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(box.Checked());
    box.click();  // unchecks, the handler fails
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(box.Checked());
    // The exception does not escape click(), and the shown text gains a closing full stop the
    // thrown message lacks.
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_EQ(errors.texts.at(0), "Unable to open key.");
}

TEST(CheckBox, AnotherThreadSeesEveryChangeOfState)
{
    // CheckedFromAnyThread tracks each way the state can change: SetChecked, a user click and Qt's
    // own setChecked.
    TCheckBox box(nullptr, "CkbNotInform");
    // Runs the read on a fresh thread and joins it, so the main thread is blocked and cannot
    // answer for the worker.
    auto readElsewhere = [&] {
        bool v = false;
        std::thread([&] { v = box.CheckedFromAnyThread(); }).join();
        return v;
    };
    EXPECT_FALSE(readElsewhere());
    box.SetChecked(true);
    EXPECT_TRUE(readElsewhere());
    box.click();
    EXPECT_FALSE(readElsewhere());
    box.setChecked(true);  // even past our setter
    EXPECT_TRUE(readElsewhere());
    bool plain = false;
    std::thread([&] { plain = box.Checked(); }).join();
    EXPECT_TRUE(plain);
}

TEST(CheckBox, WordWrappedCaptionKeepsItsText)
{
    // Setting the caption while word wrap is on, then turning wrap off, must not alter it: markup
    // and the ampersand come back literally, through the getter and the Caption property alike.
    TCheckBox box(nullptr, "CkbNotInform");
    box.SetCaption("Bei befreundeten Computern nicht benachachrichtigen, wenn diese sich an- oder abmelden");
    box.SetWordWrap(true);
    box.SetCaption("<b>x</b> & y");
    EXPECT_EQ(box.Caption(), "<b>x</b> & y");
    EXPECT_EQ(GetPropertyByName(&box, "Caption").toString(), "<b>x</b> & y");
    box.SetWordWrap(false);
    EXPECT_EQ(box.Caption(), "<b>x</b> & y");
}

// --- Combo box, list box, labels ---------------------------------------------------

TEST(ComboBox, ItemIndexFromCodeIsSilentAndOutOfRangeSelectsNothing)
{
    // Changes made from code never fire OnChange; only the user's pick through activated does, so
    // changes stays 0 until the emit.
    TComboBox combo(nullptr, "ComboLanguage");
    int changes = 0;
    combo.OnChange = [&](QObject*) { ++changes; };
    combo.SetItems({"Tarnwick soll in Deutsch betrieben werden", "Tarnwick soll in Englisch betrieben werden"});
    combo.SetItemIndex(1);
    EXPECT_EQ(combo.ItemIndex(), 1);
    // The property write itself succeeds for the out-of-range 5; its effect is no selection, read
    // back as -1.
    EXPECT_TRUE(SetPropertyByName(&combo, "ItemIndex", 5));
    EXPECT_EQ(combo.ItemIndex(), -1);
    combo.SetItemIndex(0);
    combo.SetItems({"German", "English"});  // a translation keeps the choice
    EXPECT_EQ(combo.ItemIndex(), 0);
    EXPECT_EQ(combo.Items(), QStringList({"German", "English"}));
    EXPECT_EQ(changes, 0);
    emit combo.activated(1);  // as the user's pick
    EXPECT_EQ(changes, 1);
}

TEST(ListBox, IndexOfFindsWholeLinesIgnoringCase)
{
    TListBox whitelist(nullptr, "Whitelist");
    whitelist.SetItems({"192.168.1.10", "192.168.1.2", "Kueche-PC", "192.168.1.2"});
    struct Case {
        const char* text;
        int index;
    };
    for (Case c : {Case{"192.168.1.2", 1}, Case{"192.168.1.1", -1}, Case{"192.168.1.10", 0},
                   Case{"KUECHE-pc", 2}, Case{"192.168.1.", -1}, Case{"", -1}, Case{"192.168.1.100", -1}})
        EXPECT_EQ(whitelist.IndexOf(c.text), c.index) << c.text;
}

TEST(ListBox, DeleteOutsideTheListDoesNothing)
{
    TListBox whitelist(nullptr, "Whitelist");
    whitelist.SetItems({"a", "b"});
    // Both -1 and 2, one past the last index, are ignored rather than raising.
    whitelist.Delete(-1);
    whitelist.Delete(2);
    EXPECT_EQ(whitelist.Items(), QStringList({"a", "b"}));
    // "A" finds "a" at 0 because the search ignores case, so this removes the first line.
    whitelist.Delete(whitelist.IndexOf("A"));
    EXPECT_EQ(whitelist.Items(), QStringList({"b"}));
    // Add returns the new line's index: one line is left, so "c" goes in at 1.
    EXPECT_EQ(whitelist.Add("c"), 1);
    EXPECT_EQ(GetPropertyByName(&whitelist, "Items").toStringList(), QStringList({"b", "c"}));
}

TEST(Labels, CaptionsAreNeverMarkup)
{
    // Both label kinds show text as plain text, so a caption with tags and entities is displayed
    // and returned literally.
    TLabel label(nullptr, "LMDLabel1");
    TShadowLabel shadow(nullptr, "LMDLabel11");
    TPanel panel(nullptr, "Panel1");
    for (TLabel* l : {&label, static_cast<TLabel*>(&shadow)}) {
        l->SetCaption("<img src=x><b>PC</b>&amp;");
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
        EXPECT_EQ(l->Caption(), "<img src=x><b>PC</b>&amp;");
    }
    panel.SetCaption("Es wurden keine Computer als befreundet markiert");
    EXPECT_EQ(GetPropertyByName(&panel, "caption").toString(), "Es wurden keine Computer als befreundet markiert");
}

TEST(Labels, LeftClickFiresOnClickAndItsExceptionIsShown)
{
    ErrorBoxCapture errors;
    // Only a left-button release inside the label counts: the right button and a release at x 500,
    // beyond the label's 100 pixels, are ignored, so clicks is 1 after three releases.
    TLabel link(nullptr, "LMDSimpleLabel1");
    link.resize(100, 20);
    int clicks = 0;
    link.OnClick = [&](QObject*) {
        if (++clicks == 2)
            throw Exception("No browser");
    };
    auto release = [&](Qt::MouseButton button, QPointF at) {
        QMouseEvent e(QEvent::MouseButtonRelease, at, link.mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&link, &e);
    };
    release(Qt::LeftButton, QPointF(5, 5));
    release(Qt::RightButton, QPointF(5, 5));
    release(Qt::LeftButton, QPointF(500, 5));  // released outside
    EXPECT_EQ(clicks, 1);
    release(Qt::LeftButton, QPointF(5, 5));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(errors.texts, QStringList({"No browser."}));
}

// --- Progress bar, timer -------------------------------------------------------------

TEST(ProgressBar, PositionStaysInRangeAndAReversedRangeDoesNotFail)
{
    // The position is clamped to the stored range: 300 becomes 254.
    TProgressBar bar(nullptr, "ProgressBar1");
    bar.SetMin(1);
    bar.SetMax(254);
    bar.SetPosition(20);
    EXPECT_EQ(bar.Position(), 20);
    EXPECT_EQ(bar.value(), 20);
    bar.SetPosition(300);
    EXPECT_EQ(bar.Position(), 254);
    // A stored range end below its start.
    EXPECT_NO_THROW(bar.SetMin(200));
    EXPECT_NO_THROW(bar.SetMax(100));
    // Min and Max keep what was set, even reversed, while the position clamps to Min: 150 reads
    // back as 200.
    EXPECT_EQ(bar.Min(), 200);
    EXPECT_EQ(bar.Max(), 100);
    bar.SetPosition(150);
    EXPECT_EQ(bar.Position(), 200);
    EXPECT_EQ(bar.value(), bar.minimum());  // empty bar
    // With Max above Min again the range is 200 to 254, where 230 is kept as set.
    bar.SetMax(254);
    bar.SetPosition(230);
    EXPECT_EQ(bar.Position(), 230);
}

TEST(Timer, FiresWhileEnabledAndAHandlerExceptionIsShown)
{
    ErrorBoxCapture errors;
    TTimer timer(nullptr, "ListViewIconTimer");
    // Disabled first, so nothing can fire while the interval and handler are being set.
    timer.SetEnabled(false);
    timer.SetInterval(10);
    int fired = 0;
    timer.OnTimer = [&](QObject* sender) {
        ++fired;
        static_cast<TTimer*>(sender)->SetEnabled(false);  // one-shot, as the window's timers
        throw Exception("boom");
    };
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    // About six rounds of the 10 ms interval, in which a disabled timer must not fire.
    while (clock.elapsed() < 60)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(fired, 0);  // disabled: never
    timer.SetEnabled(true);
    EXPECT_TRUE(WaitFor([&] { return fired == 1; }));
    // Another 60 ms: the handler disabled the timer, so the count must stay at 1.
    clock.restart();
    while (clock.elapsed() < 60)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(errors.texts, QStringList({"boom."}));
}

// --- Notebooks, menus, explorer bar ---------------------------------------------------

TEST(Notebook, PagesByIndexAndCaption)
{
    // Pages are added unnamed with only a caption, so they are reached by index or caption.
    TNotebook header(nullptr, "Notebook1");
    for (const char* caption : {"VerbundeneComputer", "Befreundete", "Einstellungen"})
        header.AddPage(QString(), caption);
    EXPECT_EQ(header.PageIndex(), 0);
    header.SetPageIndex(2);
    EXPECT_EQ(header.ActivePage(), "Einstellungen");
    header.SetPageIndex(7);  // no such page
    // An index with no page leaves the selection at 2.
    EXPECT_EQ(header.PageIndex(), 2);
    // Caption lookup ignores case: "befreundete" selects page 1, while "Info", a caption no page
    // has, changes nothing.
    header.SetActivePage("befreundete");
    EXPECT_EQ(header.PageIndex(), 1);
    header.SetActivePage("Info");
    EXPECT_EQ(header.PageIndex(), 1);
    EXPECT_TRUE(SetPropertyByName(&header, "PageIndex", 0));
    EXPECT_EQ(header.ActivePage(), "VerbundeneComputer");
}

TEST(Notebook, NamedPagesAreComponents)
{
    QWidget form;
    // Parented to form, so FindComponent from the form reaches the page and the list view on it by
    // name, ignoring case as "lmdnotebookpage2" shows; Page returns nullptr for an index with no
    // page.
    auto* body = new TNotebook(&form, "LMDNoteBook1");
    TNotebookPage* page = body->AddPage("LMDNoteBookPage2");
    auto* list = new TListView(page, "WhitelistListView");
    EXPECT_EQ(FindComponent(&form, "lmdnotebookpage2"), page);
    EXPECT_EQ(FindComponent(&form, "WhitelistListView"), list);
    EXPECT_EQ(body->Page(0), page);
    EXPECT_EQ(body->Page(1), nullptr);
}

TEST(Menus, DefaultItemIsBoldAndSeparatorsAndDisabledItems)
{
    // Add takes a component name and a caption; a caption of "-" makes a separator.
    TPopupMenu menu(nullptr, "PopupMenu1");
    TMenuItem* details = menu.Add("Details1", "Details");
    TMenuItem* n1 = menu.Add("N1", "-");
    TMenuItem* known = menu.Add("Alsbekanntkennzeichnen1", "Als bekannt kennzeichnen");
    details->SetDefault(true);
    EXPECT_TRUE(details->font().bold());
    EXPECT_FALSE(known->font().bold());
    EXPECT_EQ(menu.DefaultItem(), details);
    EXPECT_TRUE(n1->isSeparator());
    EXPECT_FALSE(known->isSeparator());

    int clicks = 0;
    known->OnClick = [&](QObject*) { ++clicks; };
    // Disabled through the property, the item ignores both its own Click() and Qt's trigger();
    // OnClick runs only after it is enabled again.
    EXPECT_TRUE(SetPropertyByName(known, "Enabled", false));
    known->Click();
    known->trigger();
    EXPECT_EQ(clicks, 0);
    known->SetEnabled(true);
    known->trigger();
    EXPECT_EQ(clicks, 1);

    EXPECT_TRUE(SetPropertyByName(details, "caption", "Details..."));
    EXPECT_EQ(details->text(), "Details...");
}

TEST(Menus, OnPopupRunsBeforeTheMenuOpens)
{
    // OnPopup runs with the menu as sender before Popup returns, so a handler can change the items
    // just before they are shown.
    TPopupMenu menu(nullptr, "PopupFriendly");
    TMenuItem* remove = menu.Add("ComputervonListeEntfernen1", "Computer von der Liste Entfernen");
    int popups = 0;
    menu.OnPopup = [&](QObject* sender) {
        EXPECT_EQ(sender, &menu);
        ++popups;
        remove->SetEnabled(false);
    };
    EXPECT_TRUE(remove->Enabled());
    menu.Popup(QPoint(10, 10));
    EXPECT_EQ(popups, 1);
    EXPECT_FALSE(remove->Enabled());
    menu.close();
}

TEST(ExplorerBar, SectionsItemsImagesAndClicks)
{
    QWidget form;
    auto* images = new TImageList(&form, "ImageListExBar", 16, 16);
    // Seven icons, each a different shade of red, back image indexes 0 to 6.
    for (int i = 0; i < 7; ++i) {
        QPixmap p(16, 16);
        p.fill(QColor(i * 30, 0, 0));
        images->Add(QIcon(p));
    }
    auto* bar = new TExplorerBar(&form, "LMDExplorerBar1");
    bar->SetImages(images);
    TExplorerBarSection* overview = bar->AddSection("Section1", QString::fromUtf8("Übersicht"));
    TExplorerBarItem* connected = overview->AddItem("Verbundene Computer", 0);
    TExplorerBarSection* info = bar->AddSection("Section3", "Info");
    info->AddItem("Verlauf", 4);
    // The hidden item still takes index 1 of its section, so about, added after it, is Item(2).
    TExplorerBarItem* hidden = info->AddItem("", 5);
    hidden->SetVisible(false);
    TExplorerBarItem* about = info->AddItem(QString::fromUtf8("Über Tarnwick"), 6);

    EXPECT_EQ(FindComponent(&form, "section3"), info);
    EXPECT_EQ(bar->Section(1)->Item(2), about);
    // Section and Item return nullptr past the end: there are two sections and three items in
    // Info.
    EXPECT_EQ(bar->Section(2), nullptr);
    EXPECT_EQ(info->Item(3), nullptr);
    EXPECT_FALSE(about->Button()->icon().isNull());
    EXPECT_FALSE(hidden->Visible());

    int page = -1;
    connected->OnClick = [&](QObject*) { page = 0; };
    about->OnClick = [&](QObject*) { page = 5; };
    // Clicking an item's button runs that item's OnClick, so page tells which one ran.
    about->Button()->click();
    EXPECT_EQ(page, 5);
    connected->Button()->click();
    EXPECT_EQ(page, 0);

    about->SetCaption("About Tarnwick");
    EXPECT_EQ(GetPropertyByName(about, "Caption").toString(), "About Tarnwick");
    EXPECT_TRUE(SetPropertyByName(overview, "caption", "Overview"));
    EXPECT_EQ(overview->Caption(), "Overview");
}

} // namespace
