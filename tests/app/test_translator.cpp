// The translator: properties by kind, object properties, owned components,
// failures that stay local, and the windows it reaches.
#include "Translator.h"

#include "Collections.h"
#include "Exception.h"
#include "ListView.h"
#include "StdCtrls.h"

#include <QKeySequence>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

// One published property of every kind a translation meets.
class Probe : public QObject {
    Q_OBJECT
public:
    // Registering the enum with Q_ENUM lets the translator read members by name. The values run
    // from alNone as 0 to alClient as 3, so an Align of "9" lies outside the range.
    enum TAlign { alNone, alTop, alBottom, alClient };
    Q_ENUM(TAlign)
    enum TOption { opOne = 1, opTwo = 2, opFour = 4 };
    // As flags the members combine by bits: opTwo with opFour gives 6, and opOne with opFour gives
    // 5.
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

private:
    // Each property stands for one kind of value. Ratio, Big and Letter are kinds the translator
    // leaves alone, and Count has no setter at all.
    Q_PROPERTY(int Number MEMBER Number)
    Q_PROPERTY(int ShortCut MEMBER ShortCut)
    Q_PROPERTY(TAlign Align MEMBER Align)
    Q_PROPERTY(bool Flag MEMBER Flag)
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(TOptions Options READ GetOptions WRITE SetOptions)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(qint64 Big MEMBER Big)
    Q_PROPERTY(QChar Letter MEMBER Letter)
    Q_PROPERTY(int Count READ GetCount)
    Q_PROPERTY(QStringList Lines MEMBER Lines)
    // Its setter fails for the text "boom", as a click handler may.
    Q_PROPERTY(QString Fragile READ GetFragile WRITE SetFragile)
    // Its setter runs OnReenter, as a handler that starts a translation would.
    Q_PROPERTY(QString Reenter READ GetFragile WRITE SetReenter)

public:
    // The object name is what the translator matches elements against, so each probe that has a
    // parent gets a name of its own.
    explicit Probe(QObject* parent = nullptr, const QString& name = QStringLiteral("Probe")) : QObject(parent)
    {
        setObjectName(name);
    }
    // Count has no WRITE, so an attribute Count="3" leaves it reading 7.
    int GetCount() const { return 7; }
    TOptions GetOptions() const { return Options; }
    void SetOptions(TOptions v) { Options = v; }
    QString GetFragile() const { return Fragile; }
    // A throw here has to stay inside this one attribute: the rows expect the attributes after it
    // to be applied anyway.
    void SetFragile(const QString& v)
    {
        if (v == QLatin1String("boom"))
            throw Exception(QStringLiteral("boom"));
        Fragile = v;
    }

    // The value is ignored. What matters is that setting it runs OnReenter while a translation is
    // still in progress.
    void SetReenter(const QString&)
    {
        if (OnReenter)
            OnReenter();
    }
    std::function<void()> OnReenter;

    // These defaults are the "unchanged" values the rows compare against whenever a text is
    // refused.
    int Number = 5;
    int ShortCut = 0;
    TAlign Align = alTop;
    bool Flag = true;
    QString Caption = QStringLiteral("old");
    TOptions Options = opOne;
    double Ratio = 0.5;
    qint64 Big = 9;
    QChar Letter = u'a';
    QStringList Lines{QStringLiteral("l0"), QStringLiteral("l1"), QStringLiteral("l2")};
    QString Fragile = QStringLiteral("old");
};

// Two probes as a collection, and a tree of three nodes.
class ProbeCollection : public TCollection {
    Q_OBJECT
public:
    // Both items get object names, I0 and I1, and the collection as parent. The elements address
    // them only by Index, though.
    ProbeCollection() : First(this, QStringLiteral("I0")), Second(this, QStringLiteral("I1")) {}
    int Count() const override { return 2; }
    // Any index other than 0 or 1 gives nullptr, which is how Index="2" and Index="-1" end up
    // applying nothing.
    QObject* Item(int index) const override
    {
        return index == 0 ? const_cast<Probe*>(&First) : index == 1 ? const_cast<Probe*>(&Second) : nullptr;
    }
    Probe First;
    Probe Second;
};

class ProbeTree : public TTreeNodes {
    Q_OBJECT
public:
    int Count() const override { return int(Texts.size()); }
    QString NodeText(int index) const override { return Texts.value(index); }
    void SetNodeText(int index, const QString& text) override
    {
        // An index outside the list is dropped in silence, so Index="3" leaves all three texts as
        // they were.
        if (index >= 0 && index < Texts.size())
            Texts[index] = text;
    }
    QStringList Texts{QStringLiteral("root"), QStringLiteral("child"), QStringLiteral("sibling")};
};

// The collection and the tree are reached through read-only object properties, by the element
// names Things and Nodes under the holder's element.
class Holder : public QObject {
    Q_OBJECT
    Q_PROPERTY(TCollection* Things READ Things)
    Q_PROPERTY(TTreeNodes* Nodes READ Nodes)
public:
    TCollection* Things() { return &Collection; }
    TTreeNodes* Nodes() { return &Tree; }
    ProbeCollection Collection;
    ProbeTree Tree;
};

namespace {

// A parse failure is recorded as a failed expectation but returns null rather than stopping the
// run, so callers check the result before they use it.
std::unique_ptr<Xml::Node> Doc(const QString& text)
{
    auto root = Xml::Parse(text);
    EXPECT_TRUE(root) << text.toStdString();
    return root;
}

// Applies `document` (one element for the probe) to a fresh probe.
struct Applied {
    // Each row gets a probe of its own, so one row's value never carries into the next.
    std::unique_ptr<Probe> P = std::make_unique<Probe>();
};
// A fresh translator is made for each call. If the document does not parse, the probe keeps all
// its defaults.
Applied Apply(const QString& document)
{
    Applied a;
    TJvTranslator translator;
    if (auto root = Doc(document))
        translator.TranslateComponent(a.P.get(), *root);
    return a;
}

TEST(Translator, AttributesByPropertyKind)
{
    struct Row {
        const char* Property;
        const char* Value;  // as written in the attribute (XML)
        QVariant Expected;  // read back afterwards
    };
    // This is the combined key and modifier code of the first key in the sequence, which is what a
    // ShortCut property holds.
    const int ctrlC = QKeySequence(QStringLiteral("Ctrl+C"))[0].toCombined();
    // The rows show that names match in any letter case. A bad integer, or an empty one, sets -1.
    // An unknown shortcut sets 0. Unknown enum or flag members and texts that are not booleans
    // leave the value as it was. Only the first backslash-n turns into a line break. A character
    // reference for CR LF becomes one line break. Name and objectName are never set.
    const Row rows[] = {
        {"Number", "42", 42},
        {"number", "-3", -3},
        {"Number", "4x", -1},
        {"Number", "", -1},
        {"ShortCut", "Ctrl+C", ctrlC},
        {"ShortCut", "no such key", 0},
        {"Align", "alClient", int(Probe::alClient)},
        {"Align", "ALBOTTOM", int(Probe::alBottom)},
        {"Align", "0", int(Probe::alNone)},
        {"Align", "9", int(Probe::alTop)},          // out of range: unchanged
        {"Align", "alNowhere", int(Probe::alTop)},  // no such member: unchanged
        {"Flag", "False", false},
        {"Flag", "0", false},
        {"Flag", "maybe", true},
        {"Caption", "new", QStringLiteral("new")},
        {"CAPTION", "a\\nb\\nc", QStringLiteral("a\nb\\nc")},
        {"Caption", "a&#13;&#10;b", QStringLiteral("a\nb")},
        {"Options", "[opTwo, opFour]", 6},
        {"Options", "opone OPFOUR", 5},
        {"Options", "[]", 0},
        {"Options", "[opTwo, opEight]", 1},  // one unknown member: unchanged
        {"Ratio", "1.5", 0.5},               // floating point: not set
        {"Big", "12", qint64(9)},            // 64-bit: not set
        {"Letter", "b", QChar(u'a')},        // character: not set
        {"Count", "3", 7},                   // read-only
        {"Name", "Other", QStringLiteral("Probe")},
        {"objectName", "Other", QStringLiteral("Probe")},
    };
    for (const Row& row : rows) {
        const Applied a = Apply(QStringLiteral("<Probe %1=\"%2\"/>").arg(QLatin1String(row.Property), QString::fromUtf8(row.Value)));
        // "Name" in any letter case is read back as objectName, which has to stay "Probe".
        const QString property = QLatin1String(row.Property).compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0
                                     ? QStringLiteral("objectName")
                                     : QString::fromLatin1(row.Property);
        QVariant actual = GetPropertyByName(a.P.get(), property);
        // Enum and flag properties read back as their own types, such as Probe::TAlign or
        // TOptions. They are converted so that they compare with the plain ints in the rows.
        if (actual.metaType() != row.Expected.metaType())
            actual.convert(row.Expected.metaType());
        EXPECT_EQ(actual, row.Expected) << row.Property << "=\"" << row.Value << "\"";
    }
}

TEST(Translator, EachAttributeOnItsOwn)
{
    // Two attributes fail in the middle: Fragile throws, and Options names an unknown member. The
    // Number before them and the Caption after them are still applied, so each attribute stands on
    // its own.
    const Applied a = Apply(QStringLiteral("<Probe Number=\"1\" Fragile=\"boom\" Options=\"[bad]\" Caption=\"after\"/>"));
    EXPECT_EQ(a.P->Number, 1);
    EXPECT_EQ(a.P->Fragile, QStringLiteral("old"));
    EXPECT_EQ(a.P->Options, Probe::TOptions(Probe::opOne));
    EXPECT_EQ(a.P->Caption, QStringLiteral("after"));
}

TEST(Translator, OverlongTextsAreNotTaken)
{
    const QString longest(65536, u'x');
    const QString tooLong = longest + u'x';
    const Applied fits = Apply(QStringLiteral("<Probe Caption=\"%1\"><Lines><L Index=\"0\" Value=\"%1\"/></Lines></Probe>").arg(longest));
    EXPECT_EQ(fits.P->Caption, longest);
    EXPECT_EQ(fits.P->Lines.value(0), longest);
    const Applied cut = Apply(QStringLiteral("<Probe Caption=\"%1\" Number=\"3\"><Lines><L Index=\"0\" Value=\"%1\"/><L Index=\"1\" Value=\"b\"/></Lines></Probe>").arg(tooLong));
    EXPECT_EQ(cut.P->Caption, QStringLiteral("old"));
    EXPECT_EQ(cut.P->Number, 3);
    EXPECT_EQ(cut.P->Lines, (QStringList{QStringLiteral("l0"), QStringLiteral("b"), QStringLiteral("l2")}));
    // A CDATA list that holds an overlong text is refused as a whole, and all three lines stay.
    const Applied list = Apply(QStringLiteral("<Probe><Lines><![CDATA[%1]]></Lines></Probe>").arg(tooLong));
    EXPECT_EQ(list.P->Lines, (QStringList{QStringLiteral("l0"), QStringLiteral("l1"), QStringLiteral("l2")}));
}

TEST(Translator, StringListsByCDataOrByIndex)
{
    struct Row {
        const char* What;
        const char* Items;  // content of <Lines>
        QStringList Expected;
    };
    // CDATA splits at CR LF, at LF and at a lone CR, and a final break adds no empty line.
    // Whitespace in front of the CDATA still counts as a list, but real text in front sends the
    // reader to the Index elements instead. Element and attribute names match in any letter case,
    // and an Index must be a number within the list.
    const Row rows[] = {
        {"CDATA replaces the whole list", "\n  <![CDATA[a\r\nb\nc\rd\n]]>", {"a", "b", "c", "d"}},
        {"lines by Index and Value", "<L Index=\"2\" Value=\"two\"/><x index=\"0\" value=\"zero\"/>",
         {"zero", "l1", "two"}},
        {"no Value gives an empty line", "<L Index=\"1\"/>", {"l0", "", "l2"}},
        {"no Index, an index outside, or no number: ignored",
         "<L Value=\"v\"/><L Index=\"3\" Value=\"v\"/><L Index=\"-1\" Value=\"v\"/><L Index=\"x\" Value=\"v\"/>",
         {"l0", "l1", "l2"}},
        {"text before the CDATA: read by Index", "t<![CDATA[a]]><L Index=\"0\" Value=\"z\"/>", {"z", "l1", "l2"}},
    };
    for (const Row& row : rows) {
        const Applied a = Apply(QStringLiteral("<Probe><Lines>%1</Lines></Probe>").arg(QString::fromUtf8(row.Items)));
        EXPECT_EQ(a.P->Lines, row.Expected) << row.What;
    }
}

// Column 0 is the item's caption and column N is its sub-item N minus 1. A column with no
// sub-item, a missing Column and an index past the items are all ignored.
TEST(Translator, ListItemsByIndexAndColumn)
{
    TListView list(nullptr, QStringLiteral("List"));
    for (const char* caption : {"a", "b"}) {
        TListItem* item = list.Items()->Add();
        item->SetCaption(QLatin1String(caption));
        item->AddSubItem(QStringLiteral("sub"));
    }
    TJvTranslator translator;
    const auto root = Doc(QStringLiteral(
        "<List><Items>"
        "<I Index=\"1\" Column=\"0\" Value=\"B\"/>"
        "<I Index=\"0\" Column=\"1\" Value=\"S\"/>"
        "<I Index=\"0\" Column=\"2\" Value=\"none\"/>"  // no such sub-item
        "<I Index=\"0\" Value=\"no column\"/>"
        "<I Index=\"5\" Column=\"0\" Value=\"outside\"/>"
        "</Items></List>"));
    translator.TranslateComponent(&list, *root);
    EXPECT_EQ(list.Items()->Item(0)->Caption(), QStringLiteral("a"));
    // Item 0 keeps its caption "a", because its only applied element was column 1.
    EXPECT_EQ(list.Items()->Item(0)->SubItems(), QStringList{QStringLiteral("S")});
    EXPECT_EQ(list.Items()->Item(1)->Caption(), QStringLiteral("B"));
    EXPECT_EQ(list.Items()->Item(1)->SubItems(), QStringList{QStringLiteral("sub")});
}

// Collection items are chosen by Index. Their attributes and child elements are then applied as on
// a probe, including Number given as element text. Tree nodes are chosen by Index too, but a node
// with no Value keeps its text, while a string-list line with no Value becomes empty.
TEST(Translator, CollectionItemsAndTreeNodesByIndex)
{
    Holder holder;
    holder.setObjectName(QStringLiteral("Holder"));
    TJvTranslator translator;
    translator.TranslateComponent(&holder, *Doc(QStringLiteral(
        "<Holder>"
        "<Things>"
        "<T Index=\"1\" Caption=\"second\" Align=\"alClient\"><Lines><![CDATA[x\ny]]></Lines><Number>8</Number></T>"
        "<T Caption=\"no index\"/><T Index=\"2\" Caption=\"outside\"/><T Index=\"-1\" Caption=\"outside\"/>"
        "</Things>"
        "<Nodes><N Index=\"2\" Value=\"last\"/><N Index=\"0\"/><N Index=\"3\" Value=\"outside\"/><N Value=\"v\"/></Nodes>"
        "</Holder>")));
    EXPECT_EQ(holder.Collection.First.Caption, QStringLiteral("old"));
    EXPECT_EQ(holder.Collection.Second.Caption, QStringLiteral("second"));
    EXPECT_EQ(holder.Collection.Second.Align, Probe::alClient);
    EXPECT_EQ(holder.Collection.Second.Lines, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(holder.Collection.Second.Number, 8);
    EXPECT_EQ(holder.Tree.Texts, (QStringList{QStringLiteral("root"), QStringLiteral("child"), QStringLiteral("last")}));
}

TEST(Translator, FontByAttributesAndByChildElements)
{
    TLabel label(nullptr, QStringLiteral("Label"));
    QFont start(QStringLiteral("Liberation Sans"));
    start.setPixelSize(11);
    label.setFont(start);
    TJvTranslator translator;
    translator.TranslateComponent(
        &label, *Doc(QStringLiteral("<Label><Font Name=\"Liberation Serif\" Style=\"[fsBold, fsUnderline]\"/></Label>")));
    EXPECT_EQ(label.font().family(), QStringLiteral("Liberation Serif"));
    EXPECT_TRUE(label.font().bold());
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.font().pixelSize(), 11);

    translator.TranslateComponent(
        &label, *Doc(QStringLiteral("<Label><Font><Height>-20</Height><Style>[fsItalic]</Style></Font></Label>")));
    EXPECT_EQ(label.font().pixelSize(), 20);
    EXPECT_TRUE(label.font().italic());
    EXPECT_FALSE(label.font().bold());
    EXPECT_EQ(label.objectName(), QStringLiteral("Label"));
}

// An unknown element is skipped and letter case is ignored. A component is found below a plain
// QObject between it and the window. A Name attribute is not applied. A text child such as Fragile
// names no object property.
TEST(Translator, OwnedComponentsAndAFailingChildEndsItsSiblings)
{
    QWidget window;
    window.setObjectName(QStringLiteral("Win"));
    auto* first = new Probe(&window, QStringLiteral("First"));
    auto* inner = new QObject(&window);
    auto* nested = new Probe(inner, QStringLiteral("Nested"));
    auto* last = new Probe(&window, QStringLiteral("Last"));
    auto* panel = new QWidget(&window);
    panel->setObjectName(QStringLiteral("Panel"));
    auto* onPanel = new Probe(panel, QStringLiteral("OnPanel"));
    auto* elsewhere = new Probe(&window, QStringLiteral("Elsewhere"));
    TJvTranslator translator;
    translator.TranslateComponent(&window, *Doc(QStringLiteral(
        "<Win>"
        "<Unknown Caption=\"x\"/>"
        "<first Caption=\"1\"><Fragile>ignored text child</Fragile><Elsewhere Caption=\"under first\"/></first>"
        "<NESTED Caption=\"2\" Name=\"Renamed\"/>"
        "<Panel><OnPanel Caption=\"under its parent's element\"/></Panel>"
        "<Last Caption=\"3\"/>"
        "</Win>")));
    EXPECT_EQ(first->Caption, QStringLiteral("1"));
    EXPECT_EQ(first->Fragile, QStringLiteral("old")) << "a text child names no object property";
    EXPECT_EQ(nested->Caption, QStringLiteral("2")) << "owned at any depth";
    EXPECT_EQ(nested->objectName(), QStringLiteral("Nested"));
    EXPECT_EQ(last->Caption, QStringLiteral("3"));
    // A component owns no components: an element nested in a component's
    // element is passed over, wherever its component lies on screen.
    EXPECT_EQ(elsewhere->Caption, QStringLiteral("old"));
    EXPECT_EQ(onPanel->Caption, QStringLiteral("old"));
    // FindOwnedComponent finds nothing under the panel, but under the window it finds the same
    // label in any letter case.
    EXPECT_EQ(TJvTranslator::FindOwnedComponent(panel, QStringLiteral("OnPanel")), nullptr);
    EXPECT_EQ(TJvTranslator::FindOwnedComponent(&window, QStringLiteral("onpanel")), onPanel);

}

// A child element whose own application throws stops the siblings after it.
// Without a parent it is a window, which owns the components on it.
class Thrower : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
public:
    using QWidget::QWidget;
    QStringList Items() const { return {QStringLiteral("a")}; }
    void SetItems(const QStringList&) { throw Exception(QStringLiteral("refused")); }
};

// The first run puts the failing Items inside Inner, and both probes change. The second run puts
// it at the holder's level, so Before takes "3" while After keeps "2".
TEST(Translator, AChildThatThrowsEndsItsSiblingsOnly)
{
    Thrower holder;
    holder.setObjectName(QStringLiteral("Holder"));
    auto* before = new Probe(&holder, QStringLiteral("Before"));
    auto* inner = new Thrower(&holder);
    inner->setObjectName(QStringLiteral("Inner"));
    auto* after = new Probe(&holder, QStringLiteral("After"));
    TJvTranslator translator;

    // Inside the inner component: its failing child ends only its own siblings.
    translator.TranslateComponent(&holder, *Doc(QStringLiteral(
        "<Holder><Before Caption=\"1\"/><Inner><Items><![CDATA[b]]></Items></Inner><After Caption=\"2\"/></Holder>")));
    EXPECT_EQ(before->Caption, QStringLiteral("1"));
    EXPECT_EQ(after->Caption, QStringLiteral("2"));

    // At this level: what came before stays, what follows is not applied.
    translator.TranslateComponent(&holder, *Doc(QStringLiteral(
        "<Holder><Before Caption=\"3\"/><Items><![CDATA[b]]></Items><After Caption=\"4\"/></Holder>")));
    EXPECT_EQ(before->Caption, QStringLiteral("3"));
    EXPECT_EQ(after->Caption, QStringLiteral("2"));
}

// Applying A's Reenter starts a second TranslateScreen inside the first. The inner file reaches
// Win through a root of another name and sets C. The outer pass then goes on to B's caption and
// its lines.
TEST(Translator, ATranslationStartedInsideAnotherLeavesItWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const char* name, const QByteArray& content) {
        QFile out(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    };
    write("outer.xml", "<Win><A Reenter=\"x\"/><B Caption=\"after\"><Lines><L Index=\"0\" Value=\"outer\"/></Lines></B></Win>");
    write("inner.xml", "<Other><Win><C Caption=\"inner\"/></Win></Other>");
    QWidget window;
    window.setObjectName(QStringLiteral("Win"));
    auto* a = new Probe(&window, QStringLiteral("A"));
    auto* b = new Probe(&window, QStringLiteral("B"));
    auto* c = new Probe(&window, QStringLiteral("C"));
    TJvTranslator translator;
    int nested = 0;
    a->OnReenter = [&] {
        ++nested;
        translator.TranslateScreen(dir.filePath(QStringLiteral("inner.xml")));
    };
    translator.TranslateScreen(dir.filePath(QStringLiteral("outer.xml")));
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(c->Caption, QStringLiteral("inner"));
    EXPECT_EQ(b->Caption, QStringLiteral("after"));
    EXPECT_EQ(b->Lines.value(0), QStringLiteral("outer"));
    // Once the calls return, no document is kept: asking for an item with no parent gives nullptr.
    EXPECT_EQ(translator.FindItemNamed(nullptr, QStringLiteral("Win")), nullptr) << "no document outside a call";
}

// The three windows each hold a label named Label1, and each label takes only the caption under
// its own window's element. Window elements match whatever element surrounds them and ignore
// letter case, and "detailsfrm" reaches the window named DetailsFrm_2.
TEST(Translator, ScreenReachesEveryOpenWindowByNameButNotAcrossWindows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QWidget main;
    main.setObjectName(QStringLiteral("Mainwin"));
    auto* mainLabel = new Probe(&main, QStringLiteral("Label1"));
    // A dialog owned by the main window is a window of its own.
    auto* dialog = new QWidget(&main, Qt::Dialog);
    dialog->setObjectName(QStringLiteral("DetailsFrm_2"));
    auto* dialogLabel = new Probe(dialog, QStringLiteral("Label1"));
    QWidget popup(nullptr, Qt::Popup);
    popup.setObjectName(QStringLiteral("Popup"));
    auto* popupLabel = new Probe(&popup, QStringLiteral("Label1"));

    const QString file = dir.filePath(QStringLiteral("t.xml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<any><detailsfrm><Label1 Caption=\"dialog\"/></detailsfrm>"
                  "<group><MainWin><Label1 Caption=\"main\"/></MainWin></group>"
                  "<Popup><Label1 Caption=\"popup\"/></Popup></any>");
    }
    TJvTranslator translator;
    translator.TranslateScreen(file);
    EXPECT_EQ(mainLabel->Caption, QStringLiteral("main"));
    EXPECT_EQ(dialogLabel->Caption, QStringLiteral("dialog"));
    EXPECT_EQ(popupLabel->Caption, QStringLiteral("old")) << "pop-ups are no windows of the screen";

    // A file that cannot be read or parsed changes nothing.
    for (const QByteArray& bad : {QByteArray("<any><MainWin><Label1 Caption=\"x\"/></MainWin>"), QByteArray()}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bad);
        out.close();
        translator.TranslateScreen(file);
        EXPECT_EQ(mainLabel->Caption, QStringLiteral("main"));
    }
    translator.TranslateScreen(dir.filePath(QStringLiteral("missing.xml")));
    EXPECT_EQ(mainLabel->Caption, QStringLiteral("main"));
}

} // namespace

#include "test_translator.moc"
