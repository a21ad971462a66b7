// The settings storage on a small form of its own: what a save writes, how a
// restore takes hand-written and damaged values back, and the show, close
// and destroy hooks. Every test runs with XDG_CONFIG_HOME in a temporary folder.

#include "AtomicSave.h"
#include "Autostart.h"
#include "FormStorage.h"
#include "SettingsStore.h"
#include "SpinEdit.h"
#include "StdCtrls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gmock/gmock.h>
#include "FileSizeLimit.h"
#include "RootThroughSudo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <vector>

// Readable QStrings in failure messages.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{
// Components with the published properties the storage reaches by name.
// The setters do only what the real controls promise to the storage.
class FxCheckBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
public:
    // The object name is the part of a stored property before the dot, for example "CkbWinStart"
    // in "CkbWinStart.Checked".
    FxCheckBox(QWidget* parent, const QString& name) : QWidget(parent) { setObjectName(name); }
    bool Checked() const { return m_checked; }
    // A change of state fires the click handler, as a click of the user does.
    void SetChecked(bool checked)
    {
        // An unchanged state returns before any click, so restoring TRUE over a box that is
        // already checked fires nothing; the click-handler test relies on this.
        if (checked == m_checked)
            return;
        m_checked = checked;
        if (OnClick)
            OnClick();
    }
    // Empty unless a test sets it; the tests set it to count calls, to throw, or to write the
    // start-up entry.
    std::function<void()> OnClick;

private:
    bool m_checked = false;
};

// Deliberately without its own clamping: the storage holds the bounds.
class FxSpinEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(int MinValue READ MinValue)
    Q_PROPERTY(int MaxValue READ MaxValue)
public:
    FxSpinEdit(QWidget* parent, const QString& name, int min, int max, int value)
        : QWidget(parent), m_min(min), m_max(max), m_value(value)
    {
        setObjectName(name);
    }
    int Value() const { return m_value; }
    // Any value is stored, so a value out of bounds after a restore would show that the storage
    // did not clamp it.
    void SetValue(int value) { m_value = value; }
    // Bounds the restore cases expect to be kept, e.g. IPStart 1..254 takes a stored 0 as 1 and a
    // stored 1000 as 254, and CSPingTimeout takes 1 as 50.
    int MinValue() const { return m_min; }
    int MaxValue() const { return m_max; }

private:
    int m_min, m_max, m_value;
};

class FxComboBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    FxComboBox(QWidget* parent, const QString& name) : QWidget(parent) { setObjectName(name); }
    int ItemIndex() const { return m_index; }
    // Two languages; an index outside them selects nothing.
    void SetItemIndex(int index) { m_index = (index >= 0 && index < 2) ? index : -1; }

private:
    int m_index = 0;
};

class FxListBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
public:
    FxListBox(QWidget* parent, const QString& name) : QWidget(parent) { setObjectName(name); }
    QStringList Items() const { return m_items; }
    void SetItems(const QStringList& items) { m_items = items; }

private:
    QStringList m_items;
};

// The seven properties handed to the storage. The expected INI lines show each one saved as
// component_property, e.g. "IPStart.Value" as IPStart_Value, and the string list as a Count plus
// one ItemN key for each item.
const QStringList kStoredProps{
    QStringLiteral("Whitelist.Items"),       QStringLiteral("ComboLanguage.ItemIndex"),
    QStringLiteral("CkbWinStart.Checked"),   QStringLiteral("IPStart.Value"),
    QStringLiteral("IPEnd.Value"),           QStringLiteral("CkbNotInform.Checked"),
    QStringLiteral("CSPingTimeout.Value"),
};

// A window whose show and close run through its storage, as the main
// window's do.
struct StoredWindow : QWidget {
    TJvFormStorage* storage = nullptr;

protected:
    // Only shows that are not spontaneous, those made by calling show() rather than ones coming
    // from the window system, go to FormShow.
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        if (storage && !e->spontaneous())
            storage->FormShow();
    }
    void closeEvent(QCloseEvent* e) override
    {
        // Refused until the close query has gone through: an exception of
        // the form's handler leaves the window open.
        e->ignore();
        // The close tests expect the settings saved by the time close() returns true; a close
        // query that answers false leaves the event ignored, so the window stays open.
        if (storage && storage->FormCloseQuery())
            e->accept();
    }
};

// The form the storage is attached to, with its window's components.
struct Form {
    // Declared first, so the window exists when the controls below are built with it as their
    // parent; destroying it deletes every child along with it.
    StoredWindow window;
    FxListBox* whitelist = new FxListBox(&window, QStringLiteral("Whitelist"));
    FxComboBox* language = new FxComboBox(&window, QStringLiteral("ComboLanguage"));
    FxCheckBox* winStart = new FxCheckBox(&window, QStringLiteral("CkbWinStart"));
    FxSpinEdit* ipStart = new FxSpinEdit(&window, QStringLiteral("IPStart"), 1, 254, 1);
    FxSpinEdit* ipEnd = new FxSpinEdit(&window, QStringLiteral("IPEnd"), 1, 254, 254);
    FxCheckBox* notInform = new FxCheckBox(&window, QStringLiteral("CkbNotInform"));
    FxSpinEdit* timeout = new FxSpinEdit(&window, QStringLiteral("CSPingTimeout"), 50, 10000, 250);
    // registry is the store behind storage; SetAppStorage ties the two together in the
    // constructor.
    TJvAppRegistryStorage* registry = new TJvAppRegistryStorage(&window, QStringLiteral("JvAppRegistryStorage1"));
    TJvFormStorage* storage = new TJvFormStorage(&window, QStringLiteral("JvFormStorage1"));
    QStringList errors;
    int minimizeCalls = 0;

    Form()
    {
        // This geometry gives the saved NormPos "259,193,980,585": right 259+721 = 980, bottom
        // 193+392 = 585.
        window.setGeometry(259, 193, 721, 392);
        storage->SetAppStorage(registry);
        // The saves show this path as the [Settings] section of the INI file.
        storage->SetAppStoragePath(QStringLiteral("Tarnwick\\Settings\\"));
        storage->SetStoredProps(kStoredProps);
        window.storage = storage;
        // Errors are collected instead of shown, so tests can count them and compare their text.
        storage->ShowError = [this](const Exception& e) { errors.append(e.Message); };
        // Counts minimise requests; the ShowCmd tests expect them only after the event loop has
        // run.
        storage->MinimizeApplication = [this] { ++minimizeCalls; };
    }

    struct Values {
        QStringList whitelist;
        int language;
        bool winStart;
        int ipStart, ipEnd;
        bool notInform;
        int timeout;
        bool operator==(const Values&) const = default;
    };
    Values Current() const
    {
        return {whitelist->Items(), language->ItemIndex(), winStart->Checked(), ipStart->Value(),
                ipEnd->Value(),     notInform->Checked(),  timeout->Value()};
    }
    // Goes through the controls' setters, so a change to winStart fires its OnClick if a test has
    // set one.
    void Set(const Values& v)
    {
        whitelist->SetItems(v.whitelist);
        language->SetItemIndex(v.language);
        winStart->SetChecked(v.winStart);
        ipStart->SetValue(v.ipStart);
        ipEnd->SetValue(v.ipEnd);
        notInform->SetChecked(v.notInform);
        timeout->SetValue(v.timeout);
    }
};

void PrintTo(const Form::Values& v, std::ostream* os)
{
    *os << "{" << v.whitelist.join(QLatin1Char('|')).toStdString() << ", lang " << v.language << ", winStart "
        << v.winStart << ", " << v.ipStart << ".." << v.ipEnd << ", notInform " << v.notInform << ", timeout "
        << v.timeout << "}";
}

// Saves record the primary screen's size and logical DPI, so the expected lines are computed from
// them rather than written out.
QSize ScreenSize()
{
    return QGuiApplication::primaryScreen()->size();
}

int ScreenPpi()
{
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
}

// "NormPos(800x600)" as QSettings spells the name in the INI file.
QString SizedKey(const QString& name)
{
    // For example, on a 1920x1080 screen "NormPos" gives "NormPos%281920x1080%29".
    return QStringLiteral("%1%28%2x%3%29").arg(name).arg(ScreenSize().width()).arg(ScreenSize().height());
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Both the value and whether the variable was set at all are kept, so TearDown can unset
        // it instead of leaving it set but empty.
        m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        // A subfolder that does not exist yet; WriteSettings or a save has to create it.
        UseConfigHome(m_dir.filePath(QStringLiteral("config")));
    }
    void TearDown() override
    {
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    // Also used in the middle of tests, to move the store or to make it unwritable; m_configHome
    // follows, so SettingsFile names the new place.
    void UseConfigHome(const QString& path)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path));
        m_configHome = path;
    }
    // The place the tests expect the store at; the first save test checks that the storage
    // computes the same path.
    QString SettingsFile() const { return m_configHome + QStringLiteral("/Brackenfold Software/Tarnwick.conf"); }
    void WriteSettings(const QByteArray& ini) const
    {
        QDir().mkpath(QFileInfo(SettingsFile()).absolutePath());
        QFile file(SettingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ini);
        file.flush();
        // QSettings rereads a file only when its size or time changed; two
        // hand-written files of one size can come within one millisecond.
        static int written = 0;
        // Each write moves the modification time a further second past now, +1 s, then +2 s, so
        // two successive files never share a time.
        file.setFileTime(QDateTime::currentDateTime().addSecs(++written), QFileDevice::FileModificationTime);
    }
    QStringList SettingsLines() const
    {
        QFile file(SettingsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Empty lines are dropped, so a trailing newline adds no element to compare.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
    QString m_configHome;
    QByteArray m_oldConfig;
    bool m_hadConfig = false;
};

// --- save -------------------------------------------------------------------

TEST_F(SettingsTest, StoreLivesInTheUsersConfigFolder)
{
    TJvAppRegistryStorage registry;
    EXPECT_EQ(registry.FileName(QStringLiteral("Tarnwick\\Settings\\")), SettingsFile());
    // The path lies inside the test's temporary folder, so no test touches the user's real
    // settings.
    EXPECT_TRUE(SettingsFile().startsWith(m_dir.path()));
}

TEST_F(SettingsTest, SaveWritesEveryValueWithItsNameAndText)
{
    Form form;
    form.window.show();
    form.Set({{"192.168.1.5", "192.168.1.7"}, 1, false, 10, 20, true, 500});

    form.storage->SaveFormPlacement();

    // Saved() turns true only after a successful save; the restore cases expect it false after a
    // restore alone.
    EXPECT_TRUE(form.storage->Saved());
    // QSettings keeps the keys sorted; whole numbers are bare, texts with
    // commas quoted, "(" and ")" in names percent-encoded.
    const QString ppi = QString::number(ScreenPpi());
    // Besides the seven values, a save writes the placement: Flags, FormVersion 0, MinMaxPos as
    // four -1s, NormPos both plain and under the screen-sized name, the screen's PixelsPerInch,
    // and ShowCmd 1 for a window that is shown normally.
    EXPECT_THAT(SettingsLines(),
                ElementsAre("[Settings]", "CSPingTimeout_Value=500", "CkbNotInform_Checked=TRUE",
                            "CkbWinStart_Checked=FALSE", "ComboLanguage_ItemIndex=1", "Flags=0", "FormVersion=0",
                            "IPEnd_Value=20", "IPStart_Value=10", "MinMaxPos=\"-1,-1,-1,-1\"",
                            SizedKey("MinMaxPos") + "=\"-1,-1,-1,-1\"", "NormPos=\"259,193,980,585\"",
                            SizedKey("NormPos") + "=\"259,193,980,585\"", "PixelsPerInch=" + ppi, "ShowCmd=1",
                            "Whitelist_Items\\Count=2", "Whitelist_Items\\Item0=192.168.1.5",
                            "Whitelist_Items\\Item1=192.168.1.7"));
}

TEST_F(SettingsTest, SaveKeepsNumbersAndTextsApart)
{
    Form form;
    form.window.show();
    form.Set({{"7"}, 0, true, 3, 9, false, 60});
    form.storage->SaveFormPlacement();

    // In the INI file a digits-only text looks like a number: the readers
    // take a number from either, and a word is no number.
    TJvAppRegistryStorage registry;
    // A second store opened on the same path reads back the single values the save wrote.
    auto key = registry.OpenKey(QStringLiteral("Tarnwick\\Settings\\"));
    EXPECT_EQ(key->ReadInteger("IPStart_Value"), 3);
    EXPECT_EQ(key->ReadText("CkbWinStart_Checked"), QString("TRUE"));
    EXPECT_EQ(key->ReadText("Whitelist_Items\\Item0"), QString("7"));
    // "7" reads both as text and as the number 7; "TRUE" and a missing name give no number.
    EXPECT_EQ(key->ReadInteger("Whitelist_Items\\Item0"), 7);
    EXPECT_EQ(key->ReadInteger("CkbWinStart_Checked"), std::nullopt);
    EXPECT_EQ(key->ReadInteger("NoSuchValue"), std::nullopt);
}

TEST_F(SettingsTest, NamesInOtherLetterCaseFollowEveryChange)
{
    // The file spells these names in other cases than the readers ask for.
    WriteSettings("[Settings]\nipstart_value=33\nIPEND_VALUE=44\n");
    TJvAppRegistryStorage registry;
    auto key = registry.OpenKey(QStringLiteral("Tarnwick\\Settings"));
    EXPECT_EQ(key->ReadInteger("IPStart_Value"), 33);
    // A write goes to the name as it is spelt in the file.
    key->WriteInteger("IPStart_VALUE", 5);
    EXPECT_EQ(key->ReadInteger("ipstart_value"), 5);
    EXPECT_EQ(key->ValueNames(), (QStringList{"IPEND_VALUE", "ipstart_value"}));
    // Gone and written anew in another spelling: found under that one.
    key->DeleteValue("IPStart_Value");
    EXPECT_EQ(key->ReadInteger("IPStart_Value"), std::nullopt);
    key->WriteInteger("IPSTART_VALUE", 7);
    EXPECT_EQ(key->ReadInteger("ipstart_value"), 7);
    EXPECT_EQ(key->ValueNames(), (QStringList{"IPEND_VALUE", "IPSTART_VALUE"}));
    EXPECT_EQ(key->ReadInteger("IpEnd_Value"), 44);
    // A new name is found in any spelling at once.
    key->WriteString("FormVersion", "0");
    EXPECT_EQ(key->ReadInteger("FORMVERSION"), 0);
}

TEST_F(SettingsTest, ShorterWhitelistLeavesNoStaleItems)
{
    Form form;
    form.window.show();
    form.whitelist->SetItems({"a1", "a2", "a3", "a4", "a5"});
    form.storage->SaveFormPlacement();
    // A stray item beyond the count, added by hand, must not come back either.
    WriteSettings(SettingsLines().join('\n').toUtf8() + "\nWhitelist_Items\\Item9=stray\n");

    form.whitelist->SetItems({"b1", "b2", "b3"});
    form.storage->SaveFormPlacement();

    // Only the whitelist lines; the other keys are checked elsewhere.
    const QStringList lines = SettingsLines().filter("Whitelist_Items");
    EXPECT_THAT(lines, ElementsAre("Whitelist_Items\\Count=3", "Whitelist_Items\\Item0=b1",
                                   "Whitelist_Items\\Item1=b2", "Whitelist_Items\\Item2=b3"));
}

TEST_F(SettingsTest, ShowStateFollowsTheWindow)
{
    struct Case {
        const char* name;
        std::function<void(QWidget&)> arrange;
        int showCmd;
    };
    // A window shown and then hidden, as in the tray, is saved like a minimised one, with ShowCmd
    // 2.
    const Case cases[] = {
        {"normal", [](QWidget& w) { w.show(); }, 1},
        {"maximised", [](QWidget& w) { w.showMaximized(); }, 3},
        {"minimised", [](QWidget& w) { w.showMinimized(); }, 2},
        {"hidden in the tray", [](QWidget& w) { w.show(); w.hide(); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own config folder, so no file from an earlier case is read back.
        UseConfigHome(m_dir.filePath(c.name));
        Form form;
        c.arrange(form.window);
        form.storage->SaveFormPlacement();
        TJvAppRegistryStorage registry;
        EXPECT_EQ(registry.OpenKey("Tarnwick\\Settings")->ReadInteger("ShowCmd"), c.showCmd);
    }
}

// --- restore ----------------------------------------------------------------

struct RestoreCase {
    const char* name;
    QByteArray ini; // empty: no settings file at all
    Form::Values expected;
    std::optional<QRect> geometry; // nothing: the form keeps its own
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}

// Combines the fixture's environment handling with the RestoreCase parameter.
class RestoreTable : public SettingsTest, public ::testing::WithParamInterface<RestoreCase> {};

// What the form holds before each restore; every stored value differs from it.
const Form::Values kBefore{{"10.0.0.9"}, 0, false, 1, 254, true, 250};
// kStored matches kAllValues line by line.
const Form::Values kStored{{"192.168.1.5", "192.168.1.7"}, 1, false, 10, 20, false, 750};
// The Form's own geometry; cases with no rectangle expect the window to keep it.
const QRect kFormRect(259, 193, 721, 392);

const QByteArray kAllValues = "ComboLanguage_ItemIndex=1\n"
                              "CkbWinStart_Checked=FALSE\n"
                              "IPStart_Value=10\n"
                              "IPEnd_Value=20\n"
                              "CkbNotInform_Checked=FALSE\n"
                              "CSPingTimeout_Value=750\n"
                              "Whitelist_Items\\Count=2\n"
                              "Whitelist_Items\\Item0=192.168.1.5\n"
                              "Whitelist_Items\\Item1=192.168.1.7\n";

const char kGarbageBytes[] = "\x00\x01\xff\xfe garbage = [[ \n\x7f\x80 \x01";
// The length form keeps every byte of the array, including any zero byte, which building from a
// plain char pointer would stop at; the -1 drops the final terminator.
const QByteArray kGarbage(kGarbageBytes, sizeof kGarbageBytes - 1);

// v is taken by value, so the changed copy is returned and kBefore or kStored stay as they were.
Form::Values With(Form::Values v, const std::function<void(Form::Values&)>& change)
{
    change(v);
    return v;
}

QByteArray Sized(const char* name)
{
    // The unencoded spelling, as a file written by hand would have it; the ThisScreenSize case
    // expects it read as the key for this screen.
    return QStringLiteral("%1(%2x%3)").arg(name).arg(ScreenSize().width()).arg(ScreenSize().height()).toUtf8();
}

TEST_P(RestoreTable, TakesBackWhatTheRulesAllow)
{
    const RestoreCase& c = GetParam();
    // An empty ini writes no file, for the NoSettingsFile case.
    if (!c.ini.isEmpty())
        WriteSettings(c.ini);
    Form form;
    // Every stored value differs from kBefore, so each one that is restored shows up in the
    // comparison.
    form.Set(kBefore);

    form.storage->RestoreFormPlacement();

    EXPECT_EQ(form.Current(), c.expected);
    EXPECT_EQ(form.window.geometry(), c.geometry.value_or(kFormRect));
    // A restore alone does not mark the settings saved.
    EXPECT_FALSE(form.storage->Saved());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RestoreTable,
    ::testing::Values(
        RestoreCase{"NoSettingsFile", "", kBefore, std::nullopt},
        RestoreCase{"AllValues",
                    "[Settings]\nFormVersion=0\nPixelsPerInch=" + QByteArray::number(ScreenPpi()) +
                        "\nNormPos=\"10,20,510,420\"\n" + kAllValues,
                    kStored, QRect(10, 20, 500, 400)},
        RestoreCase{"NegativeVersionRestoresNothing",
                    "[Settings]\nFormVersion=-1\nNormPos=\"10,20,510,420\"\n" + kAllValues, kBefore, std::nullopt},
        RestoreCase{"VersionAboveZeroIsAccepted", "[Settings]\nFormVersion=7\n" + kAllValues, kStored,
                    std::nullopt},
        RestoreCase{"OtherPixelsPerInchKeepsPlacementOnly",
                    "[Settings]\nPixelsPerInch=" + QByteArray::number(ScreenPpi() + 24) +
                        "\nNormPos=\"10,20,510,420\"\n" + kAllValues,
                    kStored, std::nullopt},
        RestoreCase{"ThisScreenSizeWinsOverThePlainValue",
                    "[Settings]\nNormPos=\"10,20,510,420\"\n" + Sized("NormPos") + "=\"30,40,330,240\"\n" +
                        "NormPos(1x1)=\"50,60,70,80\"\n",
                    kBefore, QRect(30, 40, 300, 200)},
        RestoreCase{"HandWrittenUnquotedPosition", "[Settings]\nNormPos=30, 40, 330, 240\n", kBefore,
                    QRect(30, 40, 300, 200)},
        RestoreCase{"MissingWordsKeepTheFormsOwn", "[Settings]\nNormPos=\"30,40,x\"\n", kBefore,
                    QRect(30, 40, 721, 392)},
        RestoreCase{"EmptyRectangleIsNotSet", "[Settings]\nNormPos=\"300,40,300,240\"\n", kBefore, std::nullopt},
        RestoreCase{"RectangleLargerThanTheDesktopIsNotSet", "[Settings]\nNormPos=\"0,0,100000,100000\"\n", kBefore,
                    std::nullopt},
        RestoreCase{"OverflowingWordsAreNotSet", "[Settings]\nNormPos=\"-2147483648,-2147483648,2147483647,2147483647\"\n",
                    kBefore, std::nullopt},
        RestoreCase{"CountTwoWithItemOneMissing",
                    "[Settings]\nWhitelist_Items\\Count=2\nWhitelist_Items\\Item0=192.168.1.5\n",
                    With(kBefore, [](auto& v) { v.whitelist = {"192.168.1.5", ""}; }), std::nullopt},
        RestoreCase{"CountZeroEmptiesTheList", "[Settings]\nWhitelist_Items\\Count=0\n",
                    With(kBefore, [](auto& v) { v.whitelist = {}; }), std::nullopt},
        RestoreCase{"ItemsWithoutCountAreNotRead", "[Settings]\nWhitelist_Items\\Item0=192.168.1.5\n", kBefore,
                    std::nullopt},
        RestoreCase{"SpinEditsHoldTheirBounds", "[Settings]\nIPStart_Value=0\nIPEnd_Value=1000\nCSPingTimeout_Value=1\n",
                    With(kBefore, [](auto& v) { v.ipStart = 1; v.ipEnd = 254; v.timeout = 50; }), std::nullopt},
        RestoreCase{"EndZeroGivesOne", "[Settings]\nIPEnd_Value=0\n", With(kBefore, [](auto& v) { v.ipEnd = 1; }),
                    std::nullopt},
        RestoreCase{"TextHoldingANumberIsThatNumber", "[Settings]\nIPStart_Value=\" 42 \"\nIPEnd_Value=\"+43\"\n",
                    With(kBefore, [](auto& v) { v.ipStart = 42; v.ipEnd = 43; }), std::nullopt},
        RestoreCase{"WordsInsteadOfNumbersKeepTheControls",
                    "[Settings]\nIPStart_Value=ten\nIPEnd_Value=12abc\nCSPingTimeout_Value=\nComboLanguage_ItemIndex=x\n"
                    "Whitelist_Items\\Count=many\n",
                    kBefore, std::nullopt},
        RestoreCase{"LanguageIndexOutOfRangeSelectsNothing", "[Settings]\nComboLanguage_ItemIndex=5\n",
                    With(kBefore, [](auto& v) { v.language = -1; }), std::nullopt},
        RestoreCase{"ValueNamesIgnoreLetterCase", "[Settings]\nipstart_value=33\nwhitelist_items\\count=1\n"
                                                  "whitelist_items\\ITEM0=10.1.1.1\n",
                    With(kBefore, [](auto& v) { v.ipStart = 33; v.whitelist = {"10.1.1.1"}; }), std::nullopt},
        RestoreCase{"NotAnIniFileAtAll", kGarbage, kBefore, std::nullopt}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// TRUE, yes, y, 1 and -3 check the box; FALSE, no, N and 0 uncheck it; "maybe" and an empty quoted
// text leave it as it was, both over checked and over unchecked.
TEST_F(SettingsTest, CheckBoxWordsAndNumbers)
{
    struct Case {
        const char* stored;
        bool before;
        bool after;
    };
    const Case cases[] = {
        {"TRUE", false, true}, {"yes", false, true},  {"y", false, true},    {"1", false, true},
        {"-3", false, true},   {"FALSE", true, false}, {"no", true, false},  {"N", true, false},
        {"0", true, false},    {"maybe", true, true},  {"maybe", false, false}, {"\"\"", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.before ? " over checked" : " over unchecked"));
        // Each case rewrites the file and builds a new form, so none sees another's state.
        WriteSettings(QByteArray("[Settings]\nCkbNotInform_Checked=") + c.stored + "\n");
        Form form;
        form.notInform->SetChecked(c.before);
        form.storage->RestoreFormPlacement();
        EXPECT_EQ(form.notInform->Checked(), c.after);
    }
}

TEST_F(SettingsTest, LanguageIndexFiveIsSavedAsNone)
{
    WriteSettings("[Settings]\nComboLanguage_ItemIndex=5\n");
    Form form;
    form.window.show();
    // The combo turns the restored 5 into -1, and the save writes that -1 rather than the 5 from
    // the file.
    form.storage->SaveFormPlacement();
    EXPECT_THAT(SettingsLines(), ::testing::Contains("ComboLanguage_ItemIndex=-1"));
}

TEST_F(SettingsTest, SaveReplacesAFileThatIsNotIni)
{
    WriteSettings(kGarbage);
    {
        Form form;
        form.window.show();
        form.Set(kStored);
        form.storage->SaveFormPlacement();
        EXPECT_TRUE(form.errors.isEmpty());
    }
    Form form;
    form.storage->RestoreFormPlacement();
    EXPECT_EQ(form.Current(), kStored);
}

TEST_F(SettingsTest, DamagedForeignLinesDoNotBlockTheSave)
{
    // Lines the INI format cannot give back the same; they are kept under
    // their names, and every save of the program's own values goes through.
    struct Case {
        const char* what;
        QByteArray line;
        QString kept;  // the line as the saved file holds it
    };
    const std::vector<Case> cases{
        {"empty name", "=x", "=x"},
        {"unreadable variant", "Odd=@Variant(garbage)", "Odd=@Invalid()"},
        {"variant read as another type", "Num=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)", "Num=5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damaged line goes both into [Settings] and into a foreign section; the count of 2
        // below means both copies survive, in their kept spelling.
        WriteSettings("[Settings]\nIPStart_Value=7\n" + c.line + "\n[Foreign]\n" + c.line + "\n");
        // The second round saves over the file the first round wrote, with other values, so the
        // saved lines are checked twice.
        for (int round = 0; round < 2; ++round) {
            Form form;
            form.window.show();
            form.Set({{QStringLiteral("10.0.0.%1").arg(round)}, 1, false, 10 + round, 20, true, 500});
            EXPECT_NO_THROW(form.storage->SaveFormPlacement());
            EXPECT_TRUE(form.storage->Saved());
            EXPECT_THAT(SettingsLines(), ::testing::Contains(QStringLiteral("IPStart_Value=%1").arg(10 + round)));
            EXPECT_THAT(SettingsLines(),
                        ::testing::Contains(QStringLiteral("Whitelist_Items\\Item0=10.0.0.%1").arg(round)));
            EXPECT_EQ(SettingsLines().count(c.kept), 2);
        }
    }
}

TEST_F(SettingsTest, TheWorkingCopyIsPrivateBesideTheFileAndGoesWithTheKey)
{
    // The copy holds the whitelist: not in the shared temporary folder.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // TMPDIR points at an empty folder, so the final check can show that nothing was placed there.
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    WriteSettings("[Settings]\nWhitelist_Items\\Count=1\nWhitelist_Items\\Item0=10.1.2.3\n");
    const QDir folder(QFileInfo(SettingsFile()).absolutePath());
    {
        TJvAppRegistryStorage store;
        const auto key = store.OpenKey(QStringLiteral("Tarnwick\\Settings"));
        key->WriteString(QStringLiteral("IPStart_Value"), QStringLiteral("9"));
        // While the key is open, exactly one hidden folder is expected beside the file, named
        // after it.
        const QFileInfoList work = folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        ASSERT_EQ(work.size(), 1);
        EXPECT_TRUE(work[0].fileName().startsWith(QStringLiteral("Tarnwick.conf.work-"))) << work[0].fileName().toStdString();
        // 0x0077 masks the group and other bits of QFileDevice::Permissions; all of them must be
        // clear.
        EXPECT_EQ(work[0].permissions() & 0x0077, 0) << "group or others may read it";
        // In use: a start-up's clean-up running meanwhile leaves it be.
        EXPECT_EQ(Files::RemoveStaleSaveFiles(SettingsFile()), 0);
        // Flush writes the change; when the block ends and the key and store go, the folder must
        // hold only the file.
        key->Flush();
    }
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"Tarnwick.conf"});
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());
    qputenv("TMPDIR", oldTmp);
    EXPECT_THAT(SettingsLines(), ::testing::Contains("IPStart_Value=9"));
}

TEST_F(SettingsTest, DamagedCountIsCut)
{
    // A Count of 2147483647 is cut: the list restores 65536 items, Item0 from the file and the
    // rest as empty strings.
    WriteSettings("[Settings]\nWhitelist_Items\\Count=2147483647\nWhitelist_Items\\Item0=192.168.1.5\n");
    Form form;
    form.storage->RestoreFormPlacement();
    const QStringList lines = form.whitelist->Items();
    ASSERT_EQ(lines.size(), 65536);
    EXPECT_EQ(lines.first(), "192.168.1.5");
    EXPECT_EQ(lines.last(), "");
}

TEST_F(SettingsTest, ShowCmdGivesTheStartState)
{
    struct Case {
        QByteArray stored; // empty: other values, but no ShowCmd
        bool maximized;
        int minimizeCalls;
    };
    // 3 maximises; 2, 6 and 7 ask for a minimise; 1, 5, 9, 0, 42, a word and a missing ShowCmd
    // leave the window normal.
    const Case cases[] = {
        {"", false, 0},   {"1", false, 0},  {"5", false, 0},  {"9", false, 0}, {"3", true, 0},
        {"2", false, 1},  {"6", false, 1},  {"7", false, 1},  {"0", false, 0}, {"42", false, 0},
        {"abc", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ShowCmd " + c.stored.toStdString());
        WriteSettings(c.stored.isEmpty() ? QByteArray("[Settings]\nIPStart_Value=3\n")
                                         : "[Settings]\nShowCmd=" + c.stored + "\n");
        Form form;
        // The window starts maximised when the case expects normal and unmaximised when it expects
        // maximised, so the restore has to change the state either way.
        form.window.setWindowState(Qt::WindowMaximized);
        if (c.maximized)
            form.window.setWindowState(Qt::WindowNoState);
        form.storage->RestoreFormPlacement();
        form.storage->RestoreFormPlacement(); // start-up restores twice
        EXPECT_EQ(form.window.isMaximized(), c.maximized);
        EXPECT_FALSE(form.window.isMinimized());
        // The minimise waits for the event loop, and comes once.
        EXPECT_EQ(form.minimizeCalls, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(form.minimizeCalls, c.minimizeCalls);
    }
}

TEST_F(SettingsTest, RestoreFiresTheClickHandlerAndDropsItsFailure)
{
    // The replacement stores TRUE, so the stored state differs from the unchecked box and its
    // click fires.
    WriteSettings("[Settings]\n" + QByteArray(kAllValues).replace("CkbWinStart_Checked=FALSE", "CkbWinStart_Checked=TRUE"));
    Form form;
    int clicks = 0;
    // The handler throws on its call; the restore must catch it without passing it to ShowError.
    form.winStart->OnClick = [&] {
        ++clicks;
        throw ERegistryError("no access");
    };
    form.storage->RestoreFormPlacement();

    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(form.winStart->Checked());
    // The settings after the failing one are restored all the same.
    EXPECT_EQ(form.Current(), With(kStored, [](auto& v) { v.winStart = true; }));
    EXPECT_TRUE(form.errors.isEmpty());

    // Restoring the state the box has fires nothing.
    form.storage->RestoreFormPlacement();
    EXPECT_EQ(clicks, 1);
}

TEST_F(SettingsTest, RoundTripThroughSaveAndRestore)
{
    // An empty item, a comma and padding blanks must all come back exactly as saved.
    const Form::Values values{{"192.168.1.20", "", "host, with comma", " padded "}, 1, true, 5, 6, true, 10000};
    {
        Form form;
        form.window.show();
        form.window.setGeometry(40, 50, 600, 300);
        form.Set(values);
        form.storage->SaveFormPlacement();
    }
    Form form;
    form.Set(kBefore);
    form.storage->RestoreFormPlacement();
    EXPECT_EQ(form.Current(), values);
    EXPECT_EQ(form.window.geometry(), QRect(40, 50, 600, 300));
}

TEST_F(SettingsTest, UnreadableStoreFailsTheRestore)
{
    // A folder at the file's path makes the store unreadable; the restore throws an ERegistryError
    // naming the path and changes no control.
    QDir().mkpath(SettingsFile()); // a folder where the file should be
    Form form;
    form.Set(kBefore);
    try {
        form.storage->RestoreFormPlacement();
        FAIL() << "no error";
    } catch (const ERegistryError& e) {
        EXPECT_THAT(e.Message.toStdString(), HasSubstr(SettingsFile().toStdString()));
    }
    EXPECT_EQ(form.Current(), kBefore);
}

// --- the hooks ------------------------------------------------------------------

TEST_F(SettingsTest, OnlyTheFirstShowingRestores)
{
    // ShowCmd=2 together with every value, for the first show to restore.
    WriteSettings("[Settings]\nShowCmd=2\n" + kAllValues);
    Form form;
    int ownShows = 0;
    form.storage->OnFormShow = [&] { ++ownShows; };

    // The first show restores the values at once; the minimise follows after the event loop.
    form.window.show();
    EXPECT_EQ(form.Current(), kStored);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.minimizeCalls, 1);

    // The user changes settings, goes into the tray and comes back.
    const Form::Values changed = With(kStored, [](auto& v) {
        v.whitelist.append("192.168.1.9");
        v.ipEnd = 99;
        v.timeout = 1000;
    });
    form.Set(changed);
    // Hiding and showing again runs the form's own OnFormShow a second time, but no second
    // restore: the changed values stay, and no minimise follows.
    form.window.hide();
    form.window.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(form.Current(), changed);
    EXPECT_EQ(form.minimizeCalls, 1); // the window stays shown
    EXPECT_EQ(ownShows, 2);
}

TEST_F(SettingsTest, CloseRunsTheWindowsHandlerFirstThenSaves)
{
    Form form;
    form.window.show();
    bool fileAtHandler = true;
    // The handler records whether the file existed when it ran; false shows that the save came
    // after it.
    form.storage->OnFormCloseQuery = [&](bool&) { fileAtHandler = QFile::exists(SettingsFile()); };
    form.Set(kStored);

    EXPECT_TRUE(form.window.close());

    EXPECT_FALSE(fileAtHandler);
    EXPECT_TRUE(form.storage->Saved());
    EXPECT_THAT(SettingsLines(), ::testing::Contains("ShowCmd=1"));
    EXPECT_THAT(SettingsLines(), ::testing::Contains("IPEnd_Value=20"));
}

TEST_F(SettingsTest, RefusedOrFailedCloseQuerySavesNothing)
{
    Form form;
    form.window.show();
    // A handler that refuses the close makes close() return false and leaves the window visible.
    form.storage->OnFormCloseQuery = [](bool& canClose) { canClose = false; };
    EXPECT_FALSE(form.window.close());
    EXPECT_TRUE(form.window.isVisible());

    form.storage->OnFormCloseQuery = [](bool&) { throw Exception("whitelist.dat is write-protected"); };
    // FormCloseQuery is called directly here: the handler's exception reaches the caller.
    EXPECT_THROW(form.storage->FormCloseQuery(), Exception);

    EXPECT_FALSE(QFile::exists(SettingsFile()));
    EXPECT_FALSE(form.storage->Saved());
}

TEST_F(SettingsTest, SaveCutShortKeepsTheOldFileAndFails)
{
    // The old content is kept to check that a failed save leaves it byte for byte.
    WriteSettings("[Settings]\nIPStart_Value=7\n");
    QFile before(SettingsFile());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();
    Form form;
    QStringList many;
    // A hundred addresses make the new file larger than the 512 bytes allowed below.
    for (int i = 0; i < 100; ++i)
        many.append(QStringLiteral("192.168.1.%1").arg(i));
    form.Set({many, 1, false, 10, 20, true, 500});

    // The disk takes no more than 512 bytes: the new file cannot be written whole.
    bool thrown = false;
    {
        // The limit holds only inside this block; the save after it runs without one.
        const FileSizeLimit limit(512);
        ASSERT_TRUE(limit.Valid());
        try {
            form.storage->SaveFormPlacement();
        } catch (const ERegistryError& e) {
            // thrown is set only when the error names the settings file.
            thrown = e.Message.contains(SettingsFile());
        }
    }

    EXPECT_TRUE(thrown);
    EXPECT_FALSE(form.storage->Saved());
    QFile after(SettingsFile());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);
    // Besides the old content, no leftover file is allowed beside it.
    EXPECT_EQ(QDir(QFileInfo(SettingsFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Tarnwick.conf"});

    // With room on the disk the same save goes through.
    form.storage->SaveFormPlacement();
    EXPECT_TRUE(form.storage->Saved());
    EXPECT_THAT(SettingsLines(), ::testing::Contains("Whitelist_Items\\Item99=192.168.1.99"));
}

TEST_F(SettingsTest, UnwritableStoreIsReportedAndTheCloseGoesOn)
{
    // XDG_CONFIG_HOME is a file: no folder can be made below it.
    const QString blocker = m_dir.filePath("blocker");
    // An empty plain file, used as the config home below.
    QFile(blocker).open(QIODevice::WriteOnly);
    UseConfigHome(blocker);
    Form form;
    form.window.show();

    // The close still goes through although the save failed, and the failure is reported once,
    // naming the file.
    EXPECT_TRUE(form.window.close());
    ASSERT_EQ(form.errors.size(), 1);
    EXPECT_THAT(form.errors[0].toStdString(), HasSubstr(SettingsFile().toStdString()));
    EXPECT_FALSE(form.storage->Saved());

    // The close tried and reported it: the destroy hook neither tries nor
    // reports it again, once per close.
    UseConfigHome(m_dir.filePath("config"));
    // The config home is valid again, yet the destroy hook must neither save nor report.
    form.storage->FormDestroy();
    EXPECT_EQ(form.errors.size(), 1);
    EXPECT_FALSE(QFile::exists(SettingsFile()));

    // Shown again after the close, a later end without a close saves. The
    // window was shown when it ended, so it is not taken as hidden in the
    // tray.
    form.window.show();
    // After showing the window again, the destroy hook saves with ShowCmd 1, and no new error is
    // added.
    form.storage->FormDestroy();
    EXPECT_EQ(form.errors.size(), 1);
    EXPECT_THAT(SettingsLines(), ::testing::Contains("ShowCmd=1"));
}

// Another user's link under the file's name, to a file of the user's: the
// settings are read through it as the system allows, but no save writes
// through it; the close reports the refusal once, the destroy handler
// does not try again. Also
// where the other user made the settings folder himself, in a configuration
// folder open to all, so that the folder is his.
TEST_F(SettingsTest, AnotherUsersLinkIsReadButNeverWrittenThrough)
{
    // Without root, the test reruns itself as root where sudo is available; otherwise it is
    // skipped.
    if (::geteuid() != 0 && SudoForTests())
        return RunThisTestAsRoot();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* what;
        const char* configHome;
        mode_t configMode;
        uid_t folderOwner;  // of "Brackenfold Software"
        mode_t folderMode;
    };
    // The first case: the config home is closed to others but the settings folder is open to all.
    // The second: the config home is open to all with the sticky bit, and the settings folder
    // belongs to the other user.
    const Case cases[] = {
        {"the user's settings folder, open to all", "config-open", 0700, ::geteuid(), 0777},
        {"another user's settings folder in a configuration folder open to all", "config-sticky", 01777, kOther,
         0755},
    };
    const QByteArray content = "[Settings]\nIPStart_Value=7\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseConfigHome(m_dir.filePath(QLatin1String(c.configHome)));
        // The target file, owned by the user running the test, lies outside the settings folder.
        const QString mine = m_dir.filePath(QLatin1String(c.configHome) + QStringLiteral("-mine.conf"));
        {
            QFile file(mine);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(content), content.size());
        }
        const QString folder = QFileInfo(SettingsFile()).absolutePath();
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray link = QFile::encodeName(SettingsFile());
        ASSERT_EQ(::symlink(QFile::encodeName(mine).constData(), link.constData()), 0);
        // lchown changes the owner of the link itself, not of the file it points to.
        ASSERT_EQ(::lchown(link.constData(), kOther, kOther), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        // The config home's mode is set last, once the folder inside it is ready.
        ASSERT_EQ(::chmod(QFile::encodeName(m_configHome).constData(), c.configMode), 0);
        {
            Form form;
            form.window.show();
            // The read goes through the link and gets 7 from the target.
            EXPECT_EQ(form.ipStart->Value(), 7);
            form.Set(kStored);
            // The close goes on despite the refused save; FormDestroy runs too, and the check
            // below expects one error only.
            EXPECT_TRUE(form.window.close());
            form.storage->FormDestroy();
            ASSERT_EQ(form.errors.size(), 1);  // tried and reported once, by the close
            for (const QString& error : form.errors)
                EXPECT_EQ(error,
                          QStringLiteral("Could not write the settings file \"%1\". Cannot write %1: it is a symbolic "
                                         "link that belongs to another user (uid %2), neither to you nor to root, and "
                                         "is not followed")
                              .arg(SettingsFile())
                              .arg(kOther));
            EXPECT_FALSE(form.storage->Saved());
        }
        QFile file(mine);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The target keeps its content, so no save wrote through the link.
        EXPECT_EQ(file.readAll(), content);
        // The link is still a link, not replaced by a regular file, and the folder holds nothing
        // else.
        EXPECT_TRUE(QFileInfo(SettingsFile()).isSymLink());
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                  QStringList{"Tarnwick.conf"});
        // Nothing was created beside the target either, such as a copy or work file under its
        // name.
        EXPECT_EQ(QDir(m_dir.path()).entryList({QLatin1String(c.configHome) + QStringLiteral("-mine.conf*")},
                                               QDir::AllEntries | QDir::Hidden | QDir::System),
                  QStringList{QLatin1String(c.configHome) + QStringLiteral("-mine.conf")});
    }
}

TEST_F(SettingsTest, ClosedInTheTrayStartsInTheTray)
{
    Form form;
    form.window.show();
    form.window.hide();
    // Closed while hidden, as from the tray: ShowCmd 2, so the next start begins in the tray.
    EXPECT_TRUE(form.window.close());
    EXPECT_THAT(SettingsLines(), ::testing::Contains("ShowCmd=2"));
}

TEST_F(SettingsTest, DestroySavesOnlyWhatWasNotSaved)
{
    int ownDestroys = 0;
    {
        Form form;
        form.storage->OnFormDestroy = [&] { ++ownDestroys; };
        form.window.show();
        form.window.close();
        // The file saved by the close is removed; it stays gone, so FormDestroy did not save a
        // second time.
        QFile::remove(SettingsFile());
        form.storage->FormDestroy();
        EXPECT_FALSE(QFile::exists(SettingsFile())); // saved at the close already
    }
    {
        Form form;
        form.storage->OnFormDestroy = [&] { ++ownDestroys; };
        form.window.show();
        form.Set(kStored);
        // Without a close, the destroy hook saves; the form's own OnFormDestroy runs in both
        // blocks.
        form.storage->FormDestroy();
        EXPECT_THAT(SettingsLines(), ::testing::Contains("IPStart_Value=10"));
    }
    EXPECT_EQ(ownDestroys, 2);
}

TEST_F(SettingsTest, WorksWithTheWindowsOwnComponents)
{
    QWidget window;
    auto* whitelist = new TListBox(&window, "Whitelist");
    auto* language = new TComboBox(&window, "ComboLanguage");
    // Two items, so the stored index 5 becomes -1 in the real combo as well.
    language->SetItems({"Deutsch", "English"});
    auto* winStart = new TCheckBox(&window, "CkbWinStart");
    auto* ipEnd = new TSpinEdit(&window, "IPEnd");
    ipEnd->SetMinValue(1);
    ipEnd->SetMaxValue(254);
    ipEnd->SetValue(254);
    auto* registry = new TJvAppRegistryStorage(&window, "JvAppRegistryStorage1");
    auto* storage = new TJvFormStorage(&window, "JvFormStorage1");
    storage->SetAppStorage(registry);
    storage->SetAppStoragePath("Tarnwick\\Settings\\");
    storage->SetStoredProps({"Whitelist.Items", "ComboLanguage.ItemIndex", "CkbWinStart.Checked", "IPEnd.Value"});
    QObject* clickedBy = nullptr;
    // The real box passes the sender to its handler; a restore must fire it with the box itself.
    winStart->OnClick = [&](QObject* sender) { clickedBy = sender; };
    WriteSettings("[Settings]\nWhitelist_Items\\Count=1\nWhitelist_Items\\Item0=192.168.1.5\n"
                  "ComboLanguage_ItemIndex=5\nCkbWinStart_Checked=yes\nIPEnd_Value=1000\n");

    storage->RestoreFormPlacement();

    EXPECT_EQ(whitelist->Items(), QStringList{"192.168.1.5"});
    EXPECT_EQ(language->ItemIndex(), -1);
    EXPECT_TRUE(winStart->Checked());
    EXPECT_EQ(clickedBy, winStart); // the box's own Checked, which fires its click
    // The stored 1000 is held to the maximum of 254.
    EXPECT_EQ(ipEnd->Value(), 254);

    // A spin edit is saved as the number its text holds.
    window.show();
    // Only the text is changed; the save writes 17, so the value follows the text.
    ipEnd->SetText("17");
    storage->SaveFormPlacement();
    EXPECT_THAT(SettingsLines(), ::testing::IsSupersetOf({"IPEnd_Value=17", "CkbWinStart_Checked=TRUE",
                                                          "ComboLanguage_ItemIndex=-1"}));
}

// --- the start-up entry fired by a restore -------------------------------------------

TEST_F(SettingsTest, StoredOptionRewritesTheStartupEntryWithThisPath)
{
    WriteSettings("[Settings]\nCkbWinStart_Checked=TRUE\n");
    Form form;
    // The click handler rewrites the start-up entry for the path given; the -min it writes is the
    // switch that, as the first argument, arms the hide timer.
    form.winStart->OnClick = [&] { UpdateStartupEntry(form.winStart->Checked(), "/opt/new place/Tarnwick"); };
    form.storage->RestoreFormPlacement();

    QFile entry(AutoExecEntryFile(ekUserRun, "Tarnwick"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_THAT(entry.readAll().toStdString(), HasSubstr("\nExec=\"/opt/new place/Tarnwick\" -min\n"));
}

TEST_F(SettingsTest, StoredOffOverAMissingEntryUnchecksQuietly)
{
    WriteSettings("[Settings]\nCkbWinStart_Checked=FALSE\nIPEnd_Value=77\n");
    Form form;
    // Checked before any handler is set, so nothing fires and no entry is written.
    form.winStart->SetChecked(true); // no entry exists
    form.winStart->OnClick = [&] { UpdateStartupEntry(form.winStart->Checked(), "/opt/Tarnwick"); };
    // The restore unchecks the box, and the handler finds no entry to remove without reporting an
    // error; IPEnd_Value, stored after the box, is still restored.
    form.storage->RestoreFormPlacement();
    EXPECT_FALSE(form.winStart->Checked());
    EXPECT_EQ(form.ipEnd->Value(), 77);
    EXPECT_TRUE(form.errors.isEmpty());
}
} // namespace

#include "test_settings.moc"
