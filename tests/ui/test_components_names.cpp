// Names, properties by name, caption filling and the standard error box.
#include "Application.h"
#include "Components.h"
#include "ListView.h"
#include "Menus.h"
#include "SpinEdit.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QWidget>

#include <stdexcept>
#include <thread>

namespace {

// Captures what the standard error box would show.
struct ErrorBoxCapture {
    // One entry per call of the hook, in call order, so index i of captions and texts belongs to
    // the same call.
    QStringList captions;
    QStringList texts;
    // Installs the hook for exactly this object's lifetime; the lambda captures this, so the
    // destructor must put an empty hook back before later tests call ShowException.
    ErrorBoxCapture()
    {
        SetShowExceptionHook([this](const QString& caption, const QString& text) {
            captions << caption;
            texts << text;
        });
    }
    ~ErrorBoxCapture() { SetShowExceptionHook({}); }
};

// Checks that FindComponent matches whole object names in any letter case. It reaches a box two
// levels down (form, page, box) and a menu item, and it also matches the root itself. A prefix, an
// empty name or a null root each give nullptr.
TEST(ComponentNames, FindComponentIgnoresCaseAndSearchesNestedChildren)
{
    QWidget form;
    form.setObjectName("Tarnwick");
    auto* page = new QWidget(&form);
    page->setObjectName("LMDNoteBookPage3");
    auto* box = new TCheckBox(page, "CkbNotInform");
    auto* menu = new TPopupMenu(&form, "TrayPopup");
    // Add takes the object name first and the caption second; the lookup below finds the item by
    // "Beenden1", not by its caption.
    TMenuItem* item = menu->Add("Beenden1", "Beenden");

    EXPECT_EQ(FindComponent(&form, "ckbnotinform"), box);
    EXPECT_EQ(FindComponent(&form, "CKBNOTINFORM"), box);
    EXPECT_EQ(FindComponent(&form, "beenden1"), item);
    // The root is compared too, not only what hangs below it.
    EXPECT_EQ(FindComponent(&form, "tarnwick"), &form);
    EXPECT_EQ(FindComponent(&form, "CkbNotInfor"), nullptr);  // whole names only
    EXPECT_EQ(FindComponent(&form, ""), nullptr);
    EXPECT_EQ(FindComponent(nullptr, "Tarnwick"), nullptr);
}

// Checks property reads and writes by name in any case. It also covers conversion from text,
// holding spin values to their bounds, and refusing unknown names or names the component does not
// offer.
TEST(ComponentProperties, ReadAndWriteByNameIgnoringCase)
{
    QWidget form;
    auto* label = new TLabel(&form, "BaloonHint");
    auto* spin = new TSpinEdit(&form, "IPEnd");
    // The bounds are set first so that both clamping directions show: 1000 ends at the maximum
    // 254, and "0" at the minimum 1.
    spin->SetMinValue(1);
    spin->SetMaxValue(254);

    EXPECT_TRUE(SetPropertyByName(label, "caption", "Der Computer %s"));
    EXPECT_EQ(label->Caption(), "Der Computer %s");
    EXPECT_EQ(GetPropertyByName(label, "CAPTION").toString(), "Der Computer %s");

    // A stored value outside the bounds is held to them.
    EXPECT_TRUE(SetPropertyByName(spin, "Value", 1000));
    EXPECT_EQ(spin->Value(), 254);
    // The text "0" is first converted to the whole number 0, and only then held up to the minimum
    // of 1.
    EXPECT_TRUE(SetPropertyByName(spin, "value", QStringLiteral("0")));
    EXPECT_EQ(spin->Value(), 1);

    // A text that is no number does not convert to a whole number.
    EXPECT_FALSE(SetPropertyByName(spin, "Value", QStringLiteral("abc")));
    // A refused write leaves the earlier value of 1 in place.
    EXPECT_EQ(spin->Value(), 1);

    EXPECT_FALSE(SetPropertyByName(label, "NoSuchProperty", 1));
    EXPECT_FALSE(GetPropertyByName(label, "NoSuchProperty").isValid());
    EXPECT_FALSE(SetPropertyByName(spin, "ColumnCount", 3));  // not published on a spin edit
}

// Checks that Visible, Width and Tag resolve to the component's own properties even when spelled
// in Qt's case, as with Qt's "visible".
TEST(ComponentProperties, DelphiNamesWinOverQtNamesOfOtherCase)
{
    QWidget form;  // never shown: Qt's "visible" would read false for every child
    auto* label = new TLabel(&form, "Label1");

    // The read gives true for a widget that was never shown, so the value cannot come from
    // QWidget's visibility.
    EXPECT_TRUE(GetPropertyByName(label, "visible").toBool());
    EXPECT_TRUE(SetPropertyByName(label, "VISIBLE", false));
    EXPECT_FALSE(GetPropertyByName(label, "Visible").toBool());
    // isHidden reports an explicit hide no matter whether the parent is on screen, which makes it
    // the right check here.
    EXPECT_TRUE(label->isHidden());

    // The translator may set a width that is no number as -1.
    EXPECT_TRUE(SetPropertyByName(label, "Width", -1));
    // A negative width is held at 0, not stored as -1.
    EXPECT_EQ(label->GetWidth(), 0);
    EXPECT_TRUE(SetPropertyByName(label, "Width", 120));
    EXPECT_EQ(label->GetWidth(), 120);
    EXPECT_TRUE(SetPropertyByName(label, "Tag", 1));
    EXPECT_EQ(GetPropertyByName(label, "tag").toInt(), 1);
}

// An enumeration accepts its identifier in any case, as "VSREPORT" does, or its ordinal, as 0 for
// vsIcon does. An unknown identifier or an ordinal beyond the type is refused.
TEST(ComponentProperties, EnumerationsByIdentifierOrNumberButNeverOutsideTheType)
{
    TListView list(nullptr, "CompListView");
    EXPECT_TRUE(SetPropertyByName(&list, "ViewStyle", QStringLiteral("VSREPORT")));
    EXPECT_EQ(list.ViewStyle(), TListView::vsReport);
    EXPECT_TRUE(SetPropertyByName(&list, "ViewStyle", 0));
    EXPECT_EQ(list.ViewStyle(), TListView::vsIcon);

    EXPECT_FALSE(SetPropertyByName(&list, "ViewStyle", QStringLiteral("vsNothing")));
    EXPECT_FALSE(SetPropertyByName(&list, "ViewStyle", 17));
    // Still vsIcon from the write of 0: neither refused write changed it.
    EXPECT_EQ(list.ViewStyle(), TListView::vsIcon);
}

// Writing Checked by name runs OnClick exactly once, with the box as sender. The exception thrown
// there reaches whoever called SetPropertyByName, unguarded.
TEST(ComponentProperties, SettingCheckedByNameFiresTheClickHandlerAndPassesItsException)
{
    TCheckBox box(nullptr, "CkbWinStart");
    int clicks = 0;
    box.OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &box);
        ++clicks;
        // The handler throws only on the checked state, so it runs after the new value is already
        // stored.
        if (box.Checked())
            throw Exception("Registry key cannot be opened");
    };
    EXPECT_THROW(SetPropertyByName(&box, "Checked", true), Exception);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(box.Checked());  // the box keeps its new state
}

// One row of the FillCaption table: name labels the generated test, caption is the template,
// computer is the text put in, and expected is the result.
struct FillCase {
    const char* name;
    const char* caption;
    const char* computer;
    const char* expected;
};

class FillCaptionTest : public ::testing::TestWithParam<FillCase> {};

// Per the table, each "%s" takes the name and "%%" becomes "%". Everything else stays as typed,
// and the name put in is not scanned again. In "%%s" the pair "%%" is consumed first, so the "s"
// stays plain and the result is "%s".
TEST_P(FillCaptionTest, Fills)
{
    const FillCase& c = GetParam();
    EXPECT_EQ(FillCaption(QString::fromUtf8(c.caption), QString::fromUtf8(c.computer)), QString::fromUtf8(c.expected));
}

// The lambda turns each row's name into the test name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillCaptionTest,
    ::testing::Values(
        FillCase{"NameInASentence", "Es wurde der neue Computer %s in Ihrem Netzwerk gefunden", "PC-KUECHE",
                 "Es wurde der neue Computer PC-KUECHE in Ihrem Netzwerk gefunden"},
        FillCase{"NoPlaceholder", "Ein Computer hat sich abgemeldet", "PC", "Ein Computer hat sich abgemeldet"},
        FillCase{"EmptyName", "%s", "", ""},
        FillCase{"EscapedPercentBeforeTheName", "100%% %s", "x", "100% x"},
        FillCase{"EveryPlaceholderTakesTheName", "%s und %s", "A", "A und A"},
        FillCase{"OtherConversionsAsTyped", "%d Computer %s", "A", "%d Computer A"},
        FillCase{"WidthFlagAndCapitalSAsTyped", "%5s|%-s|%S", "A", "%5s|%-s|%S"},
        FillCase{"LonePercentAtTheEnd", "Ende %", "A", "Ende %"},
        FillCase{"EscapedPercentThenPlainS", "%%s", "A", "%s"},
        FillCase{"TheNameIsNeverRead", "Name: %s", "%s%d%n<b>&amp;", "Name: %s%d%n<b>&amp;"},
        FillCase{"UmlautsAroundTheName", "Ü %s ö", "Küche", "Ü Küche ö"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoxTextCase {
    const char* name;
    const char* message;
    const char* expected;
};

class ExceptionBoxTextTest : public ::testing::TestWithParam<BoxTextCase> {};

// From the table, a full stop is added when the last character sorts above '.'. For example '/'
// sits one code point above '.', giving "Pfad /.", while "Done." already ends in '.' and stays as
// it is.
TEST_P(ExceptionBoxTextTest, FullStopRule)
{
    EXPECT_EQ(ExceptionBoxText(QString::fromUtf8(GetParam().message)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExceptionBoxTextTest,
                         ::testing::Values(BoxTextCase{"LetterGetsAFullStop", "File cannot be opened",
                                                       "File cannot be opened."},
                                           BoxTextCase{"FullStopStays", "Done.", "Done."},
                                           BoxTextCase{"QuestionMarkGetsAFullStop", "Why?", "Why?."},  // '?' sorts after '.'
                                           BoxTextCase{"ExclamationMarkStays", "Stop!", "Stop!"},  // '!' sorts before '.'
                                           BoxTextCase{"ClosingBracketStays", "Count (3)", "Count (3)"},  // ')' sorts before '.'
                                           BoxTextCase{"SlashGetsAFullStop", "Pfad /", "Pfad /."},
                                           BoxTextCase{"UmlautGetsAFullStop", "Größe", "Größe."},
                                           BoxTextCase{"EmptyStaysEmpty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// ShowException hands the box the caption "Tarnwick" and the text with its full stop. GuardEvent
// catches the program's own Exception, shows it and returns normally.
TEST(StandardErrorBox, ShowsTitleAndTextAndGuardedEventsGoOn)
{
    ErrorBoxCapture box;
    ShowException(Exception("Cannot create file /x/whitelist.dat"));
    ASSERT_EQ(box.texts.size(), 1);
    EXPECT_EQ(box.captions.at(0), "Tarnwick");
    EXPECT_EQ(box.texts.at(0), "Cannot create file /x/whitelist.dat.");

    bool after = false;
    // The throw ends the lambda, so the assignment below it never runs.
    GuardEvent([&] {
        throw Exception("List index out of bounds (0)");
        after = true;
    });
    EXPECT_FALSE(after);
    ASSERT_EQ(box.texts.size(), 2);
    // No full stop is added here because the text ends in ')', which sorts below '.'.
    EXPECT_EQ(box.texts.at(1), "List index out of bounds (0)");

    // Only the program's own exceptions are shown; others pass.
    EXPECT_THROW(GuardEvent([] { throw std::runtime_error("other"); }), std::runtime_error);
    EXPECT_EQ(box.texts.size(), 2);
}

// A user-triggered menu item sends an exception from OnClick to the error box. A call to Click()
// from code throws it instead.
TEST(StandardErrorBox, UserEventsOfComponentsAreGuarded)
{
    ErrorBoxCapture box;
    TMenuItem item(nullptr, "Details1", "Details");
    item.OnClick = [](QObject*) { throw Exception("Details failed"); };
    item.trigger();  // as the user's click
    ASSERT_EQ(box.texts.size(), 1);
    EXPECT_EQ(box.texts.at(0), "Details failed.");

    // Click() from code leaves the exception to the caller.
    EXPECT_THROW(item.Click(), Exception);
    EXPECT_EQ(box.texts.size(), 1);
}

} // namespace

namespace {

// A ShowException made on a worker thread reaches the hook only later, on the main thread, once
// that thread processes events.
TEST(StandardErrorBox, AnotherThreadHasTheMainThreadShowTheBox)
{
    QStringList texts;
    bool onMainThread = false;
    SetShowExceptionHook([&](const QString&, const QString& text) {
        texts << text;
        onMainThread = QThread::currentThread() == qApp->thread();
    });
    // join() waits for the worker to finish, so the empty list below shows that delivery was
    // deferred and is not a timing race.
    std::thread([] { ShowException(Exception("Log cannot be written")); }).join();
    EXPECT_TRUE(texts.isEmpty());  // not shown from the other thread
    // Running the pending events here delivers the queued box on the test's thread, which is the
    // application thread.
    QCoreApplication::processEvents();
    EXPECT_EQ(texts, QStringList({"Log cannot be written."}));
    EXPECT_TRUE(onMainThread);
    // The hook captures locals of this test, so it must be cleared before they go out of scope.
    SetShowExceptionHook({});
}

// The list's Items object is reachable through the Items property, yet FindComponent does not
// return it as a named component.
TEST(ComponentNames, InternalPartsOfComponentsAreNotFoundByName)
{
    QWidget form;
    auto* list = new TListView(&form, "CompListView");
    list->Items()->Add();
    EXPECT_EQ(FindComponent(&form, "Items"), nullptr);
    EXPECT_NE(GetPropertyByName(list, "Items").value<TListItems*>(), nullptr);
}

} // namespace
