// The language switch on the main window with the translation files as
// shipped, and with files of a test's own.
#include "AppInfo.h"
#include "Application.h"
#include "Dialogs.h"
#include "Components.h"
#include "ExplorerBar.h"
#include "FormStorage.h"
#include "ListView.h"
#include "Menus.h"
#include "Notebook.h"
#include "SettingsStore.h"
#include "StandardError.h"
#include "RichEdit.h"
#include "StdCtrls.h"
#include "TrayIcon.h"
#include "Twicku.h"
#include "XmlDoc.h"

#include <QAccessible>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeySequence>
#include <QFile>
#include <QRandomGenerator>
#include <QMetaProperty>
#include <QProxyStyle>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Tests switching the main window's language. Each test builds the window over a temporary program
// folder, which holds copies of the shipped German and English translation files, and over a
// temporary settings folder. A test picks a language in ComboLanguage, and ApplyLanguage then
// reads the matching file and sets component properties from its elements. Most tests overwrite
// english.xml with content of their own and call ChooseEnglish, then ApplyLanguage. They compare
// the outcome with Snapshot, a flat list of every shown text, or with single properties.
// Table-driven tests make a fresh window for each row, so each row starts from the German texts
// the window is built with.
const QString kResources = QStringLiteral(TARNWICK_RESOURCES_DIR);

// Fixture giving each test its own settings and program folders, the two shipped files copied into
// the program folder, and a newly built window W.
class Language : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both temporary folders must exist before anything points at them; a failed assertion
        // here stops the test before the window is made.
        ASSERT_TRUE(m_config.isValid());
        ASSERT_TRUE(m_folder.isValid());
        // Settings the window stores are redirected into m_config, so closing a window never
        // writes to the real user's configuration; the placement tests depend on this folder.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        // Translation files are looked up in the program folder, so every FilePath write below
        // replaces the file the window will read.
        SetProgramFolder(m_folder.path());
        for (const char* name : {"german.xml", "english.xml"})
            ASSERT_TRUE(QFile::copy(kResources + QLatin1Char('/') + QLatin1String(name), FilePath(name)));
        // The window is made last, once the environment variable, program folder and files are in
        // place.
        W = std::make_unique<TTarnwick>();
    }
    void TearDown() override
    {
        // The window goes first: destroying it can store its placement, which must still land in
        // m_config while that folder exists.
        W.reset();
        SetProgramFolder(QString());
    }

    // Full path of a file in the program folder, where the window looks for its translations.
    QString FilePath(const char* name) const { return m_folder.filePath(QLatin1String(name)); }

    // Replaces the named file's whole content; a short write or an open failure fails the test at
    // once.
    void WriteFile(const char* name, const QByteArray& content) const
    {
        QFile file(FilePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
    }

    // Index 1 is the English entry (compare the captions checked in
    // OnlyTheUsersPickAppliesTheLanguage); setting it only selects it, and ApplyLanguage must
    // still be called.
    void ChooseEnglish() { W->ComboLanguage->SetItemIndex(1); }

    // The explorer bar's captions: sections with their items, in order.
    QStringList ExplorerBarCaptions() const
    {
        // Walks sections in order and lists each section's caption before its items' captions, the
        // same order ExpBarStrings keeps its lines in.
        QStringList captions;
        for (int s = 0; s < W->LMDExplorerBar1->SectionCount(); ++s) {
            TExplorerBarSection* section = W->LMDExplorerBar1->Section(s);
            captions << section->Caption();
            for (int i = 0; i < section->ItemCount(); ++i)
                captions << section->Item(i)->Caption();
        }
        return captions;
    }

    // Temporary folders are removed with the fixture, so nothing a test writes outlives it.
    QTemporaryDir m_config;
    QTemporaryDir m_folder;
    std::unique_ptr<TTarnwick> W;
};

// Every text the window shows: each object's captions, hints, texts, list
// lines and list rows, and the widths a translation may change, keyed by
// the object's place in the tree.
QStringList Snapshot(const QObject* object, const QString& path = QString())
{
    // Each line reads path/Class:name.Property=value, and the path includes the child's index, so
    // siblings sharing a class and name still get distinct keys.
    QStringList lines;
    const QString here = path + QLatin1Char('/') + QString::fromLatin1(object->metaObject()->className()) +
                         QLatin1Char(':') + object->objectName();
    // Width is included so that a translation changing a width shows as a difference; properties
    // an object lacks or cannot read are skipped.
    for (const char* name : {"Caption", "Hint", "Text", "Items", "Width", "windowTitle"}) {
        const QMetaProperty property = FindPropertyByName(object, QLatin1String(name));
        if (!property.isValid() || !property.isReadable())
            continue;
        const QVariant value = property.read(object);
        QString text;
        // String lists are joined with '|'; list-view rows give caption and sub-items joined with
        // ',' and end each row with '|'; anything else is read as plain text.
        if (value.metaType().id() == QMetaType::QStringList)
            text = value.toStringList().join(QLatin1Char('|'));
        else if (auto* rows = qobject_cast<TListItems*>(value.value<QObject*>())) {
            for (int i = 0; i < rows->Count(); ++i)
                text += rows->Item(i)->Caption() + QLatin1Char(',') + rows->Item(i)->SubItems().join(QLatin1Char(',')) + QLatin1Char('|');
        } else
            text = value.toString();
        lines << here + QLatin1Char('.') + QLatin1String(name) + QLatin1Char('=') + text;
    }
    int index = 0;
    // Recurses into every child in children() order, so two snapshots compare line by line only
    // while the object tree keeps its shape.
    for (const QObject* child : object->children())
        lines << Snapshot(child, here + QLatin1Char('#') + QString::number(index++));
    return lines;
}

TEST_F(Language, EnglishThenGermanRestoresEveryText)
{
    // Two rows are added so the list view's content is part of the snapshot; their texts come from
    // no translation and must survive both switches unchanged.
    for (const char* address : {"198.18.0.11", "198.18.0.12"}) {
        TListItem* row = W->CompListView->Items()->Add();
        row->SetCaption(QStringLiteral("pc-") + QLatin1String(address));
        row->AddSubItem(QLatin1String(address));
    }
    const QStringList german = Snapshot(W.get());

    ChooseEnglish();
    W->ApplyLanguage();
    const QStringList english = Snapshot(W.get());
    EXPECT_EQ(W->ComboLanguage->ItemIndex(), 1);

    // Every property that the English file names took its value.
    const auto file = Xml::ReadFile(FilePath("english.xml"));
    ASSERT_TRUE(file);
    const Xml::Node* window = Xml::FindItemNamed(file.get(), QStringLiteral("Tarnwick"));
    ASSERT_TRUE(window);
    int checked = 0;
    for (const auto& element : window->Children) {
        if (!element->IsElement())
            continue;
        // Each element under the window's element names a component, and each of its attributes
        // names a property; a missing component fails the whole test.
        QObject* component = FindComponent(W.get(), element->Name);
        ASSERT_TRUE(component) << "no component " << element->Name.toStdString();
        for (const Xml::Attribute& attribute : element->Attributes) {
            // Values are compared as text, so a numeric property such as a width must read back
            // exactly as the file writes it.
            EXPECT_EQ(GetPropertyByName(component, attribute.Name).toString(), attribute.Value)
                << element->Name.toStdString() << "." << attribute.Name.toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_EQ(W->ExpBarStrings->Items(), ExplorerBarCaptions().mid(0, 8) << QString() << ExplorerBarCaptions().at(9))
        << "the explorer bar follows its string list";
    EXPECT_NE(english, german);
    // The accessible name of the history view must follow the language too, not only its visible
    // caption.
    QAccessibleInterface* history = QAccessible::queryAccessibleInterface(W->RtfHistory);
    ASSERT_TRUE(history);
    EXPECT_EQ(history->text(QAccessible::Name), QStringLiteral("History")) << "screen readers name the view in English";

    W->ComboLanguage->SetItemIndex(0);
    W->ApplyLanguage();
    const QStringList back = Snapshot(W.get());
    // Comparing line by line reports each text that failed to return to German; the size check
    // afterwards catches lines added or lost.
    for (qsizetype i = 0; i < std::min(back.size(), german.size()); ++i)
        EXPECT_EQ(back[i], german[i]);
    EXPECT_EQ(back.size(), german.size());
    EXPECT_EQ(history->text(QAccessible::Name), QStringLiteral("Verlauf"));
}

// For each element and attribute English sets, German must set it too; otherwise switching back
// from English would leave that English text in place.
TEST_F(Language, GermanFileCarriesEveryPropertyTheEnglishFileChanges)
{
    const auto english = Xml::ReadFile(FilePath("english.xml"));
    const auto german = Xml::ReadFile(FilePath("german.xml"));
    ASSERT_TRUE(english && german);
    for (const char* windowName : {"Tarnwick", "DetailsFrm"}) {
        const Xml::Node* en = Xml::FindItemNamed(english.get(), QLatin1String(windowName));
        const Xml::Node* de = Xml::FindItemNamed(german.get(), QLatin1String(windowName));
        ASSERT_TRUE(en && de) << windowName;
        for (const auto& element : en->Children) {
            if (!element->IsElement())
                continue;
            const Xml::Node* match = nullptr;
            // Names match regardless of case, as the reader accepts them (see the lower-case
            // window element in FilesOfTheirOwn); if several match, the last one is taken.
            for (const auto& candidate : de->Children)
                if (candidate->IsElement() && candidate->Name.compare(element->Name, Qt::CaseInsensitive) == 0)
                    match = candidate.get();
            ASSERT_TRUE(match) << windowName << "/" << element->Name.toStdString();
            for (const Xml::Attribute& attribute : element->Attributes)
                EXPECT_TRUE(match->FindAttribute(attribute.Name))
                    << windowName << "/" << element->Name.toStdString() << "." << attribute.Name.toStdString();
            for (const auto& child : element->Children) {
                if (child->IsElement()) {
                    EXPECT_TRUE(Xml::FindItemNamed(match, child->Name))
                        << windowName << "/" << element->Name.toStdString() << "/" << child->Name.toStdString();
                }
            }
        }
    }
    // The details dialog's fixed titles: seven lines, the empty ones between.
    const Xml::Node* label1 = Xml::FindItemNamed(Xml::FindItemNamed(english.get(), QStringLiteral("DetailsFrm")),
                                                 QStringLiteral("Label1"));
    ASSERT_TRUE(label1);
    const QStringList lines = label1->FindAttribute(QStringLiteral("Caption"))->Value.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7);
    for (int i : {1, 3, 5})
        EXPECT_TRUE(lines[i].isEmpty());
}

TEST_F(Language, MissingFileChangesNoTextButTheExplorerBarFollowsItsLines)
{
    // With the English file gone, choosing English can change no text; only the explorer bar is
    // rebuilt from ExpBarStrings.
    ASSERT_TRUE(QFile::remove(FilePath("english.xml")));
    QStringList lines = W->ExpBarStrings->Items();
    lines[7] = QStringLiteral("Changed");
    W->ExpBarStrings->SetItems(lines);
    ChooseEnglish();
    const QStringList before = Snapshot(W.get());

    W->ApplyLanguage();
    EXPECT_EQ(W->ComboLanguage->ItemIndex(), 1);
    EXPECT_EQ(W->LMDExplorerBar1->Section(2)->Item(0)->Caption(), QStringLiteral("Changed"));
    QStringList after = Snapshot(W.get());
    EXPECT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < std::min(after.size(), before.size()); ++i) {
        if (after[i] != before[i]) {  // the item and the button that shows it
            EXPECT_TRUE(after[i].endsWith(QStringLiteral("=Changed"))) << after[i].toStdString();
        }
    }

    // No language chosen: no file, the explorer bar still follows.
    W->ComboLanguage->SetItemIndex(-1);
    lines[0] = QStringLiteral("Zero");
    W->ExpBarStrings->SetItems(lines);
    W->ApplyLanguage();
    EXPECT_EQ(W->LMDExplorerBar1->Section(0)->Caption(), QStringLiteral("Zero"));
    EXPECT_EQ(W->ComboLanguage->ItemIndex(), -1);
}

TEST_F(Language, BadFilesChangeNothingAndShowNothing)
{
    // Every message box and exception display is collected instead of shown, so the test can prove
    // that no bad file puts up a message.
    QStringList shown;
    SetShowExceptionHook([&](const QString&, const QString& text) { shown << text; });
    SetMessageBoxHook([&](const QString&, const QString& text, QMessageBox::Icon) { shown << text; });

    QFile shipped(FilePath("english.xml"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray english = shipped.readAll();
    shipped.close();
    // 4096 pseudo-random bytes from a fixed seed, so every run feeds the reader the same content.
    QByteArray random(4096, '\0');
    QRandomGenerator generator(7);
    for (char& b : random)
        b = char(generator.bounded(256));
    struct Row {
        const char* What;
        QByteArray Content;
        bool Folder = false;  // a folder where the file should be: it cannot be read
    };
    // Content the reader rejects as a whole. The very deep file has a valid caption before its
    // nesting, and that caption must not be applied either.
    const Row rows[] = {
        {"truncated", english.left(english.size() / 2)},
        {"random bytes", random},
        {"deeper than the reader takes",
         "<Tarnwick><HisStartup Caption=\"x\"/>" + QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) +
             "</Tarnwick>"},
        {"empty", QByteArray()},
        {"unreadable", QByteArray(), true},
    };
    // Reference texts with English chosen but nothing applied yet; each bad file must leave
    // exactly these.
    ChooseEnglish();
    const QStringList before = Snapshot(W.get());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        // Clears whatever the last row left: one of these two calls finds nothing to remove, and
        // its result is ignored.
        QFile::remove(FilePath("english.xml"));
        QDir(m_folder.path()).rmdir(QStringLiteral("english.xml"));
        if (row.Folder)
            ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("english.xml")));
        else
            WriteFile("english.xml", row.Content);
        W->ApplyLanguage();
        EXPECT_EQ(Snapshot(W.get()), before);
        // A failed read keeps the user's choice in the combo box rather than falling back to
        // another entry.
        EXPECT_EQ(W->ComboLanguage->ItemIndex(), 1);
    }
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
    // Hooks are reset so later tests show their messages normally again.
    SetShowExceptionHook({});
    SetMessageBoxHook({});
}

TEST_F(Language, FilesOfTheirOwn)
{
    struct Row {
        const char* What;
        const char* File;
        std::function<void(TTarnwick&)> Check;
    };
    // Each row's file is small and made for the test; its Check runs against a window that started
    // from German.
    const Row rows[] = {
        {"root is the window, in small letters", "<tarnwick><HisStartup Caption=\"Started\"/></tarnwick>",
         [](TTarnwick& w) { EXPECT_EQ(w.HisStartup->Caption(), QStringLiteral("Started")); }},
        {"a Name attribute does not rename", "<x><Tarnwick><Panel1 Name=\"Other\" Caption=\"c\"/></Tarnwick></x>",
         [](TTarnwick& w) {
             EXPECT_EQ(w.Panel1->objectName(), QStringLiteral("Panel1"));
             EXPECT_EQ(w.Panel1->Caption(), QStringLiteral("c"));
         }},
        {"\\n twice: the first is a line break", "<Tarnwick><LabelInfo Caption=\"a\\nb\\nc\"/></Tarnwick>",
         [](TTarnwick& w) { EXPECT_EQ(w.LabelInfo->Caption(), QStringLiteral("a\nb\\nc")); }},
        {"the file cannot take the choice away",
         "<Tarnwick><ComboLanguage ItemIndex=\"0\" Tag=\"0\"/></Tarnwick>",
         [](TTarnwick& w) { EXPECT_EQ(w.ComboLanguage->ItemIndex(), 1); }},
        {"Index 9 alone changes only the last item",
         "<Tarnwick><ExpBarStrings><Items><Line Index=\"9\" Value=\"About\"/></Items></ExpBarStrings></Tarnwick>",
         [](TTarnwick& w) {
             QStringList expected = w.ExpBarStrings->Items();
             expected.removeAt(8);  // the hidden item's line
             expected.insert(8, QString());
             QStringList shown;
             // Walks the three sections in the same order as ExplorerBarCaptions; only the last
             // entry is English, and the first stays German.
             for (int s = 0; s < 3; ++s) {
                 shown << w.LMDExplorerBar1->Section(s)->Caption();
                 for (int i = 0; i < w.LMDExplorerBar1->Section(s)->ItemCount(); ++i)
                     shown << w.LMDExplorerBar1->Section(s)->Item(i)->Caption();
             }
             EXPECT_EQ(shown, expected);
             EXPECT_EQ(shown.last(), QStringLiteral("About"));
             EXPECT_EQ(shown.first(), QStringLiteral("Übersicht"));
         }},
        {"CDATA of a line per caption changes them all; a shorter list leaves the rest",
         "<Tarnwick><ExpBarStrings><Items><![CDATA[S0\nI1\nI2\nS1]]></Items></ExpBarStrings></Tarnwick>",
         [](TTarnwick& w) {
             EXPECT_EQ(w.LMDExplorerBar1->Section(0)->Caption(), QStringLiteral("S0"));
             EXPECT_EQ(w.LMDExplorerBar1->Section(0)->Item(1)->Caption(), QStringLiteral("I2"));
             EXPECT_EQ(w.LMDExplorerBar1->Section(1)->Caption(), QStringLiteral("S1"));
             EXPECT_EQ(w.LMDExplorerBar1->Section(1)->Item(0)->Caption(), QStringLiteral("Einstellungen"));
         }},
        {"Width as text sets -1, no width at all", "<Tarnwick><CkbWinStart Width=\"wide\"/><Label1 Width=\"500\"/></Tarnwick>",
         [](TTarnwick& w) {
             EXPECT_EQ(w.CkbWinStart->width(), 0);
             EXPECT_EQ(w.Label1->width(), 500);
         }},
        {"unknown windows, components and properties are passed over",
         "<r><Nowhere><HisStartup Caption=\"no\"/></Nowhere><Tarnwick Bogus=\"1\"><Ghost Caption=\"x\"/>"
         "<HisShutdown Colour=\"red\" Caption=\"Ended\"><Nothing/></HisShutdown></Tarnwick></r>",
         [](TTarnwick& w) {
             EXPECT_EQ(w.HisStartup->Caption(), QStringLiteral("Das Programm wurde gestartet."));
             EXPECT_EQ(w.HisShutdown->Caption(), QStringLiteral("Ended"));
         }},
    };
    // A fresh window for each row, so no row sees an earlier row's captions or geometry.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        W = std::make_unique<TTarnwick>();
        ChooseEnglish();
        WriteFile("english.xml", QByteArray(row.File));
        W->ApplyLanguage();
        row.Check(*W);
    }
}

TEST_F(Language, TheWindowTakesItsSizeAndMenuItemsTheirShortCutsButNestedElementsArePassedOver)
{
    // Positions are the frame's, as move() takes them.
    struct Row {
        const char* What;
        const char* Window;  // the attributes of the window's element
        QRect Geometry;      // left, top, client width and height afterwards
    };
    // Offscreen, the desktop is one screen of 800 by 800 pixels; the window
    // is made 705 by 358 at 259, 193 (its right edge already off the screen).
    const QRect made(259, 193, 705, 358);
    const Row rows[] = {
        {"position and size", "Left=\"20\" Top=\"30\" Width=\"760\" Height=\"420\"", QRect(20, 30, 760, 420)},
        {"client size", "clientwidth=\"500\" CLIENTHEIGHT=\"400\"", QRect(259, 193, 500, 400)},
        {"only the bottom below the screen", "Left=\"50\" Top=\"700\"", QRect(50, 700, 705, 358)},
        // Sizes that no window can have leave it as it is.
        {"a width that is no number", "Width=\"wide\"", made},
        {"a negative width", "Width=\"-5\"", made},
        {"sizes of zero", "Width=\"0\" ClientHeight=\"0\"", made},
        {"a height that is no number, a negative client width", "Height=\"abc\" ClientWidth=\"-1\"", made},
        // A title bar off the screen comes back, and the window with it (more
        // in AWindowPlacedFarOffComesBackWithItsWholeFrame).
        {"far to the left", "Left=\"-2000000000\"", QRect(0, 193, 705, 358)},
        {"a title bar just above the screen", "Left=\"50\" Top=\"-1\"", QRect(50, 0, 705, 358)},
        {"a width cut to the desktop, off to the right", "Width=\"1000\"", QRect(0, 193, 800, 358)},
        {"a size beyond the desktop", "Width=\"2000000000\" ClientHeight=\"801\"", QRect(0, 0, 800, 800)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        W = std::make_unique<TTarnwick>();
        ChooseEnglish();
        WriteFile("english.xml", QByteArray("<Tarnwick ") + row.Window + "><Details1 ShortCut=\"Ctrl+D\"/>"
                                 "<GroupBox1 Caption=\" Start \"><CkbWinStart Caption=\"nested\"/></GroupBox1>"
                                 "<PopupMenu1><Alsbekanntkennzeichnen1 Caption=\"nested\"/></PopupMenu1>"
                                 "<Beenden1 ShortCut=\"no such key\"/></Tarnwick>");
        // Given a shortcut first, so the check below proves that an unparseable ShortCut clears it
        // rather than leaving Ctrl+Q.
        W->Beenden1->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
        W->ApplyLanguage();
        EXPECT_EQ(QRect(W->pos(), W->size()), row.Geometry);
        EXPECT_EQ(W->Details1->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
        EXPECT_TRUE(W->Beenden1->shortcut().isEmpty()) << "a text that names no key is no shortcut";
        // GroupBox1's own caption is applied with its spaces, but the elements nested in it and in
        // PopupMenu1 are ignored, so those captions stay German.
        EXPECT_EQ(W->GroupBox1->Caption(), QStringLiteral(" Start "));
        EXPECT_EQ(W->CkbWinStart->Caption(), QStringLiteral("Tarnwick starten, wenn ich mich anmelde"));
        EXPECT_EQ(W->Alsbekanntkennzeichnen1->Caption(), QStringLiteral("Als bekannt kennzeichnen"));
    }

    // The room is the controls': the body follows the window's right and
    // bottom edges. The showing restores no placement that the windows above
    // stored.
    W.reset();
    // Removes what the earlier windows stored when they were destroyed, so show() below restores
    // no placement from them.
    ASSERT_TRUE(QDir(m_config.filePath(QStringLiteral("Brackenfold Software"))).removeRecursively());
    W = std::make_unique<TTarnwick>();
    ChooseEnglish();
    // The notebook's size before the window grows, which is used to measure how much it grows.
    const QSize body = W->LMDNoteBook1->size();
    WriteFile("english.xml", "<Tarnwick Width=\"795\" Height=\"400\"/>");
    W->ApplyLanguage();
    W->show();
    // The window grows by 795 - 705 = 90 in width and 400 - 358 = 42 in height, and the notebook
    // grows by exactly as much.
    EXPECT_EQ(W->LMDNoteBook1->size(), body + QSize(90, 42));
}

// A style that draws no title bar and no border: the window does not know
// its frame until it is on screen.
class NoFrameStyle : public QProxyStyle {
public:
    // Reports no title bar height and no frame width, so before it is shown the window reckons
    // with a frame smaller than the one it gets.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TitleBarHeight || metric == PM_MdiSubWindowFrameWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// A window that a translation places far off the screen comes back whole:
// once shown, its frame (title bar and borders) lies on the screen, also
// where the frame proves larger than the style made it out to be.
TEST_F(Language, AWindowPlacedFarOffComesBackWithItsWholeFrame)
{
    // The area all checks use: the primary screen's available geometry.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Row {
        const char* What;
        const char* Window;  // the attributes of the window's element
        bool NoFrameStyle;
    };
    const Row rows[] = {
        {"far below", "Left=\"50\" Top=\"2000000000\"", false},
        {"far above and to the right", "Left=\"2147483647\" Top=\"-2147483648\"", false},
        {"far to the left and just below", "Left=\"-2000000000\" Top=\"801\"", false},
        {"far below, the style knowing no frame", "Left=\"50\" Top=\"2000000000\"", true},
    };
    NoFrameStyle noFrame;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        // Destroying the previous window stores its placement, and clearing the settings folder
        // afterwards keeps show() from restoring it.
        W.reset();  // its close stores its placement, which the next showing would restore
        QDir(m_config.filePath(QStringLiteral("Brackenfold Software"))).removeRecursively();
        W = std::make_unique<TTarnwick>();
        if (row.NoFrameStyle)
            W->setStyle(&noFrame);
        // The size before applying, which must be the same afterwards, since only the position is
        // corrected.
        const QSize size = W->size();
        ChooseEnglish();
        WriteFile("english.xml", QByteArray("<Tarnwick ") + row.Window + "/>");
        W->ApplyLanguage();
        W->show();
        QElapsedTimer clock;
        clock.start();
        // The frame may settle only after events are processed, so events are pumped in 10 ms
        // slices until the frame lies inside the area, or for at most two seconds.
        while (!area.contains(W->frameGeometry()) && clock.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QRect frame = W->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height();
        // Checks that the window really got a frame taller than its client area, which is what the
        // containment check is about.
        EXPECT_GT(frame.height(), W->height()) << "framed";
        EXPECT_EQ(W->size(), size);
    }
    W.reset();
}

TEST_F(Language, ATranslationCannotMoveTheSettingsOutOfTheirFolder)
{
    // Two levels down, so that a root that climbs out stays inside the test's folder.
    const QString config = m_config.filePath(QStringLiteral("home/.config"));
    ASSERT_TRUE(QDir().mkpath(config));
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    // The root in use when a file's Root value is refused.
    const QString defaultRoot = QStringLiteral("Software\\Brackenfold Software");
    struct Row {
        const char* Root;
        bool Taken;
    };
    // Roots that hold ".", "..", a slash, or a blank segment are refused, as are a root with no
    // organisation segment and an empty root; only roots naming another organisation are taken.
    const Row rows[] = {
        {"Software\\../../planted\\x", false},
        {"Software\\..\\x", false},
        {"Software\\.\\Tarnwick", false},
        {"Software\\Brackenfold Software\\..", false},
        {"Software\\Brackenfold Software\\a/b", false},
        {"Software\\ \\x", false},
        {"Software", false},
        {"", false},
        {"Software\\Other Org", true},
        {"Software\\\\Other Org", true},  // empty segments are dropped
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Root);
        W = std::make_unique<TTarnwick>();
        ChooseEnglish();
        // Each file also carries an AppStoragePath that climbs with "..", which is always refused,
        // and a caption that shows the rest of the file still applies.
        WriteFile("english.xml", QByteArray("<Tarnwick><JvAppRegistryStorage1 Root=\"") + row.Root +
                                     "\"/><JvFormStorage1 AppStoragePath=\"..\\x\"/>"
                                     "<HisStartup Caption=\"applied\"/></Tarnwick>");
        W->ApplyLanguage();
        EXPECT_EQ(W->HisStartup->Caption(), QStringLiteral("applied"));
        EXPECT_EQ(W->JvAppRegistryStorage1->Root(), row.Taken ? QString::fromUtf8(row.Root) : defaultRoot);
        EXPECT_EQ(W->JvFormStorage1->AppStoragePath(), QStringLiteral("Tarnwick\\Settings\\"));
        // Saves for real, so the test can check where the settings file ends up.
        W->JvFormStorage1->SaveFormPlacement();
        const QString file = W->JvAppRegistryStorage1->FileName(W->JvFormStorage1->AppStoragePath());
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        // The canonical path resolves any ".." or link, so the file must truly lie under the
        // settings folder, not just appear to.
        EXPECT_TRUE(QFileInfo(file).canonicalFilePath().startsWith(config + QLatin1Char('/')));
        // Nothing anywhere else in the test's folder.
        QStringList outside;
        for (QDirIterator it(m_config.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            // Entries under config are allowed, and so are its ancestors (the folders leading to
            // it); anything else is a file the translation placed elsewhere.
            if (!path.startsWith(config) && !config.startsWith(path))
                outside << path;
        }
        EXPECT_TRUE(outside.isEmpty()) << outside.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(Language, AFileLargerThanAnyTranslationIsNotReadAndSaysSo)
{
    // A well-formed file made long by a comment: at the bound it is applied,
    // one byte more and it is not read at all.
    const QByteArray head = "<Tarnwick><HisStartup Caption=\"applied\"/><!--";
    const QByteArray tail = "--></Tarnwick>";
    // Three sizes: exactly the bound, one byte more, and 16 MiB.
    for (const qint64 size : {Xml::MaxFileSize, Xml::MaxFileSize + 1, qint64(16) * 1024 * 1024}) {
        SCOPED_TRACE(size);
        W = std::make_unique<TTarnwick>();
        ChooseEnglish();
        // The filler inside the XML comment makes the file exactly size bytes long, so the bound
        // is hit to the byte.
        WriteFile("english.xml", head + QByteArray(size - head.size() - tail.size(), 'x') + tail);
        // What ApplyLanguage writes to standard error, captured while it runs.
        const QString said = StandardErrorOf([&] { W->ApplyLanguage(); });
        if (size <= Xml::MaxFileSize) {
            EXPECT_EQ(W->HisStartup->Caption(), QStringLiteral("applied"));
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        } else {
            // A file over the bound is not parsed at all, so even its valid caption is left
            // German, and the notice names the file and says it was not read.
            EXPECT_EQ(W->HisStartup->Caption(), QStringLiteral("Das Programm wurde gestartet."));
            EXPECT_TRUE(said.contains(FilePath("english.xml"))) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("not read"))) << said.toStdString();
        }
        EXPECT_EQ(QFileInfo(FilePath("english.xml")).size(), size) << "the file is left as it is";
        EXPECT_EQ(W->ComboLanguage->ItemIndex(), 1);
    }
}

TEST_F(Language, NewBalloonsAndEntriesTakeTheTranslatedCaptions)
{
    WriteFile("english.xml", "<Tarnwick><BaloonHint Caption=\"Found %s here\"/>"
                             "<HisNewUnknown Caption=\"Unknown %s came\"/></Tarnwick>");
    // A balloon shown before the switch keeps its German text; only balloons made afterwards take
    // the new caption.
    W->ShowNewComputerBalloon(QStringLiteral("first"), QStringLiteral("198.18.0.11"));
    ChooseEnglish();
    W->ApplyLanguage();
    EXPECT_EQ(W->CoolTrayIcon1->LastBalloonText(),
              QStringLiteral("Es wurde der neue Computer first in Ihrem Netzwerk gefunden"));
    W->ShowNewComputerBalloon(QStringLiteral("second"), QStringLiteral("198.18.0.12"));
    // The translated caption's %s is replaced with the computer's name.
    EXPECT_EQ(W->CoolTrayIcon1->LastBalloonText(), QStringLiteral("Found second here"));
    W->AddHistoryEntry(QStringLiteral("New-Unknown"), QStringLiteral("third"));
    // History entries also build their text from the translated caption, and the newest line ends
    // with it.
    EXPECT_TRUE(W->RtfHistory->Lines().last().endsWith(QStringLiteral("Unknown third came")));
}

// The caption that a translation file as shipped gives a component of the
// main window; empty where it gives none.
QString FileCaption(const Xml::Node* file, const char* component)
{
    // Searches the window's element, then the component's element inside it; an empty string is
    // returned when either element or the Caption attribute is missing.
    const Xml::Node* element =
        Xml::FindItemNamed(Xml::FindItemNamed(file, QStringLiteral("Tarnwick")), QLatin1String(component));
    const Xml::Attribute* caption = element ? element->FindAttribute(QStringLiteral("Caption")) : nullptr;
    return caption ? caption->Value : QString();
}

// The start option says what it does on this desktop, in both languages,
// and its caption fits its check box.
TEST_F(Language, TheStartOptionSpeaksOfLoggingInAndFitsItsBox)
{
    const auto german = Xml::ReadFile(FilePath("german.xml"));
    ASSERT_TRUE(german);
    // The caption built into the window must equal the one in the shipped German file.
    EXPECT_EQ(FileCaption(german.get(), "CkbWinStart"), W->CkbWinStart->Caption());
    // English first, then back to German, so both captions are measured on the same check box.
    for (int language : {1, 0}) {
        W->ComboLanguage->SetItemIndex(language);
        W->ApplyLanguage();
        const QString caption = W->CkbWinStart->Caption();
        SCOPED_TRACE(caption.toStdString());
        EXPECT_FALSE(caption.contains(QStringLiteral("Windows")));
        // The size hint's width must not exceed the box's width, so the caption is not cut off.
        EXPECT_LE(W->CkbWinStart->sizeHint().width(), W->CkbWinStart->width());
    }
}

// A reason why a data file could not be read ends the history's line "The
// file ... could not be read and is left unchanged at the close: <reason>":
// a sentence, with one full stop, built in and in both files.
TEST_F(Language, ReasonsForUnreadOrUnsavedFilesEndWithOneFullStopInBothLanguages)
{
    const auto german = Xml::ReadFile(FilePath("german.xml"));
    const auto english = Xml::ReadFile(FilePath("english.xml"));
    ASSERT_TRUE(german && english);
    // Each name is a label holding a reason text; its built-in caption and the caption each
    // shipped file gives it are all checked.
    for (const char* name : {"MsgIsFolder", "MsgIsPipe", "MsgIsSocket", "MsgIsCharDevice", "MsgIsBlockDevice",
                             "MsgIsSpecialFile", "MsgFileTooLarge", "MsgNoReadPermission", "MsgReadInPart",
                             "MsgListTooLong", "MsgNoWritePermission", "MsgForeignLink"}) {
        SCOPED_TRACE(name);
        QObject* label = FindComponent(W.get(), QLatin1String(name));
        ASSERT_TRUE(label);
        for (const QString& reason : {GetPropertyByName(label, QStringLiteral("Caption")).toString(),
                                      FileCaption(german.get(), name), FileCaption(english.get(), name)}) {
            // Exactly one full stop at the end: a text ending in ".." or "..." fails.
            EXPECT_TRUE(reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QStringLiteral("..")))
                << reason.toStdString();
        }
    }
}

TEST_F(Language, OnlyTheUsersPickAppliesTheLanguage)
{
    // Changing the index by code applies nothing, so the start caption stays German.
    W->ComboLanguage->SetItemIndex(1);
    EXPECT_EQ(W->HisStartup->Caption(), QStringLiteral("Das Programm wurde gestartet."));
    // Only the activated signal, which a user's pick emits, makes the window apply the language.
    emit W->ComboLanguage->activated(1);
    EXPECT_EQ(W->HisStartup->Caption(), QStringLiteral("The program was started."));
    W->ComboLanguage->setCurrentIndex(0);
    emit W->ComboLanguage->activated(0);
    EXPECT_EQ(W->HisStartup->Caption(), QStringLiteral("Das Programm wurde gestartet."));
}

} // namespace
