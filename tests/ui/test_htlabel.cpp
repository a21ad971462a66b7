// The markup label (what it draws, its size, its links), the colour names,
// and the two label options the details dialog uses: AutoSize and the
// shadowed label's end ellipsis.
#include "Graphics.h"
#include "HTLabel.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

namespace {

// One drawing case: Name becomes the test's suffix, so each must be unique and usable as an
// identifier, and Lines holds the plain text expected on each drawn line, in order.
struct MarkupCase {
    const char* Name;
    const char* Caption;
    QStringList Lines;
};

class MarkupDrawing : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupDrawing, DrawsTheTextOfEveryLine)
{
    TJvHTLabel label;
    label.SetCaption(QString::fromUtf8(GetParam().Caption));
    EXPECT_EQ(label.PlainLines(), GetParam().Lines) << GetParam().Caption;
}

// Each instance is named after its Name. Worked example for TagRunsToTheNextGreaterThan: "<b<BR>"
// is one tag, because it runs to the first ">", so no break is made and "a" joins "c <d". The
// final "<d" has no ">" and stays text. In EntitiesInsideATagStayInside, the tag likewise ends at
// the ">" inside the quotes, leaving b"> as text before "</A>".
INSTANTIATE_TEST_SUITE_P(
    Captions, MarkupDrawing,
    ::testing::Values(
        MarkupCase{"Empty", "", {""}},
        MarkupCase{"PlainText", "one", {"one"}},
        MarkupCase{"BreakTagsInAnyCase", "a<BR>b<br><Br>c", {"a", "b", "", "c"}},
        // Line breaks of the text itself break nothing and draw nothing.
        MarkupCase{"TextLineBreaksDrawNothing", "a\r\nb\nc<BR>d", {"abc", "d"}},
        MarkupCase{"NonBreakingSpace", "3&nbsp;ms <BR>", {"3 ms ", ""}},
        MarkupCase{"KnownEntities", "&lt;b&gt; &amp; &quot;x&quot;", {"<b> & \"x\""}},
        // An entity the label does not know, and a lone "&", stay as written.
        MarkupCase{"UnknownEntityAndLoneAmpersand", "a &copy; b & c;", {"a &copy; b & c;"}},
        // Unknown tags draw nothing, also the stored placeholders.
        MarkupCase{"UnknownTagsAndPlaceholders", "<IP><BR><BR><RTT><B>x</B><blink>", {"", "", "x"}},
        MarkupCase{"ColouredUnderlinedLink",
                   "<FONT COLOR=\"clBlue\"><U><A href=\"http://h/p?00-1A-2B\">00:1A:2B:3C:4D:5E</A></U></FONT>&nbsp;",
                   {"00:1A:2B:3C:4D:5E "}},
        // A "<" that opens no tag is text.
        MarkupCase{"LessThanOpeningNoTag", "1 < 2", {"1 < 2"}},
        // A tag runs to the next ">"; a "<" that no ">" follows is text.
        MarkupCase{"TagRunsToTheNextGreaterThan", "a<b<BR>c <d", {"ac <d"}},
        MarkupCase{"LessThanWithoutGreaterThanIsText", "x<BR>y<z<w", {"x", "y<z<w"}},
        // Entities inside a tag do not leak into the text.
        MarkupCase{"EntitiesInsideATagStayInside", "<A href=\"a&quot;>b\">x</A>", {"b\">x"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A closing FONT brings back the colour that was open before it, so "d" is red again after the
// lime "c". An unknown colour name leaves the default, an invalid QColor. "$FF0000" gives blue
// because the number keeps blue in its high byte.
TEST(MarkupLabel, RunsCarryColourUnderlineAndLink)
{
    const auto lines = TJvHTLabel::Parse(QStringLiteral(
        "a<FONT COLOR=\"clRed\">b<FONT color=clLime>c</FONT>d</FONT>e<U>f</U><A href='http://x/?1'>g</A>"
        "<FONT COLOR=\"noSuchColour\">h</FONT><font color=\"$FF0000\">i</font>"));
    ASSERT_EQ(lines.size(), 1);
    struct Expected {
        const char* Text;
        QColor Color;
        bool Underline;
        const char* Link;
    };
    const Expected expected[] = {
        {"a", QColor(), false, ""},         {"b", QColor(255, 0, 0), false, ""},
        {"c", QColor(0, 255, 0), false, ""}, {"d", QColor(255, 0, 0), false, ""},
        {"e", QColor(), false, ""},         {"f", QColor(), true, ""},
        {"g", QColor(), false, "http://x/?1"}, {"h", QColor(), false, ""},
        {"i", QColor(0, 0, 255), false, ""},
    };
    // The run count is checked first so that the loop's indexes stay within the runs.
    ASSERT_EQ(lines[0].size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TJvHTLabel::Run& run = lines[0][qsizetype(i)];
        EXPECT_EQ(run.Text, QLatin1String(expected[i].Text)) << i;
        EXPECT_EQ(run.Color, expected[i].Color) << i;
        EXPECT_EQ(run.Underline, expected[i].Underline) << i;
        EXPECT_EQ(run.Link, QLatin1String(expected[i].Link)) << i;
    }
}

TEST(MarkupLabel, SizesItselfToItsTextWheneverTheCaptionOrFontChanges)
{
    QWidget parent;
    TJvHTLabel label(&parent);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    label.setFont(font);
    label.move(192, 211);
    label.SetCaption(QStringLiteral("198.18.0.11<BR><BR>12&nbsp;ms <BR><BR><U>02:74:77:00:00:0B</U>&nbsp;<BR><BR>Ja"));
    const QFontMetrics metrics(font);
    const int widest = metrics.horizontalAdvance(QStringLiteral("02:74:77:00:00:0B "));
    EXPECT_EQ(label.width(), widest);
    // Its lines stand beside those of a plain label in the same font.
    QLabel plain;
    plain.setFont(font);
    plain.setText(QStringLiteral("a\r\n\r\nb\r\n\r\nc\r\n\r\nd"));
    EXPECT_EQ(label.height(), plain.sizeHint().height());
    EXPECT_EQ(label.height(), 7 * label.LineHeight());
    EXPECT_EQ(label.pos(), QPoint(192, 211));  // left and top stay

    // The unknown tag draws nothing, so the label shrinks to one line holding "x".
    label.SetCaption(QStringLiteral("<IGNORED>x"));
    EXPECT_EQ(label.size(), QSize(metrics.horizontalAdvance(QStringLiteral("x")), label.LineHeight()));

    // A font change alone must re-size the label, with no new caption.
    font.setPixelSize(22);
    label.setFont(font);
    EXPECT_EQ(label.size(), QSize(QFontMetrics(font).horizontalAdvance(QStringLiteral("x")), label.LineHeight()));
    EXPECT_GT(label.LineHeight(), 20);

    // With AutoSize off, a longer caption leaves the size set by hand.
    label.SetAutoSize(false);
    label.resize(5, 5);
    label.SetCaption(QStringLiteral("a much longer text"));
    EXPECT_EQ(label.size(), QSize(5, 5));
}

// Records the addresses the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Qt calls the slot by its name "Open", so Open must stay a slot with this signature. The
    // destructor removes the handler again, so later tests reach the desktop.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    QStringList Opened;
public slots:
    void Open(const QUrl& url) { Opened << url.toString(); }
};

// The held-buttons state is NoButton for a move or a release and the button itself for a press,
// which is what Qt reports for real events.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button,
                  type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// overText lies in the middle of the first row and overLink in the middle of the second row, where
// the link is drawn.
TEST(MarkupLabel, ALinkShowsTheHandAndOpensOnAButtonReleaseOverIt)
{
    UrlRecorder recorder;
    TJvHTLabel label;
    label.SetCaption(QStringLiteral("plain<BR><A href=\"http://standards.example/cgi-bin/ouisearch?00-1A-2B\">link</A>"));
    const int lineHeight = label.LineHeight();
    const QPoint overText(2, lineHeight / 2);
    const QPoint overLink(2, lineHeight + lineHeight / 2);

    SendMouse(&label, QEvent::MouseMove, overLink, Qt::NoButton);
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    SendMouse(&label, QEvent::MouseMove, overText, Qt::NoButton);
    EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);

    // No press comes before any release, so a release over the link is enough on its own to open
    // it.
    SendMouse(&label, QEvent::MouseButtonRelease, overText, Qt::LeftButton);
    EXPECT_TRUE(recorder.Opened.isEmpty());
    // Both the left and the right button open the link, so two entries are recorded.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton})
        SendMouse(&label, QEvent::MouseButtonRelease, overLink, button);
    EXPECT_EQ(recorder.Opened, QStringList({QStringLiteral("http://standards.example/cgi-bin/ouisearch?00-1A-2B"),
                                            QStringLiteral("http://standards.example/cgi-bin/ouisearch?00-1A-2B")}));
}

// Names are matched without regard to case, and surrounding blanks are ignored. "$" hex and plain
// decimal numbers are accepted. Empty text, unknown names, names without the "cl" prefix, negative
// values and values above 0xFFFFFF all give nullopt.
TEST(ColourNames, ClassLibraryNamesAndNumbers)
{
    const struct {
        const char* Text;
        std::optional<TColor> Value;
    } cases[] = {
        {"clBlue", 0xFF0000u}, {"CLRED", 0x0000FFu}, {" clNavy ", 0x800000u}, {"clWhite", 0xFFFFFFu},
        {"$00FF00", 0x00FF00u}, {"255", 0x0000FFu}, {"clNoSuch", std::nullopt}, {"", std::nullopt},
        {"$1000000", std::nullopt}, {"-1", std::nullopt}, {"blue", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToColor(QString::fromLatin1(c.Text)), c.Value) << c.Text;
}

TEST(LabelOptions, AutoSizeFollowsTheCaption)
{
    TLabel label;
    label.move(24, 168);
    label.SetAutoSize(true);
    label.SetCaption(QStringLiteral("Informationen zu a-rather-long-computer-name (offline)"));
    const int longWidth = label.width();
    EXPECT_GE(longWidth, QFontMetrics(label.font()).horizontalAdvance(label.Caption()));
    label.SetCaption(QStringLiteral("x"));
    EXPECT_LT(label.width(), longWidth);
    EXPECT_EQ(label.pos(), QPoint(24, 168));
    // setProperty returns true only for a declared property, so this also checks that "AutoSize"
    // is reachable by its name.
    EXPECT_TRUE(label.setProperty("AutoSize", false));
    label.SetCaption(QStringLiteral("Informationen zu a-rather-long-computer-name (offline)"));
    // With AutoSize off, the width stays at the one fitted to "x", below longWidth.
    EXPECT_LT(label.width(), longWidth);
}

TEST(LabelOptions, EndEllipsisWrapsAndCutsWhatDoesNotFit)
{
    TShadowLabel label;
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(24);
    font.setBold(true);
    label.setFont(font);
    label.resize(193, 65);
    label.SetWordWrap(true);
    label.SetEndEllipsis(true);
    const QFontMetrics metrics(font);
    // fitting is the number of whole text rows, each metrics.height() tall, that fit in the 65
    // pixel height.
    const int fitting = 65 / metrics.height();
    ASSERT_GE(fitting, 1);

    label.SetCaption(QStringLiteral("PC-KUECHE"));
    EXPECT_EQ(label.EllipsisLines(), QStringList{QStringLiteral("PC-KUECHE")});

    // The words may wrap over several rows, but joined again by blanks they must give the whole
    // caption back with nothing cut.
    label.SetCaption(QStringLiteral("Rechner im Arbeitszimmer"));
    const QStringList two = label.EllipsisLines();
    ASSERT_LE(two.size(), fitting);
    EXPECT_EQ(two.join(QLatin1Char(' ')), QStringLiteral("Rechner im Arbeitszimmer"));

    // Eighty W's cannot fit in 193 pixels on the rows available. The last kept row must end in an
    // ellipsis (U+2026), "tail" must be dropped, and no row may be wider than the label.
    label.SetCaption(QString(80, QLatin1Char('W')) + QStringLiteral(" tail"));
    const QStringList cut = label.EllipsisLines();
    ASSERT_EQ(cut.size(), fitting);
    EXPECT_TRUE(cut.last().endsWith(QChar(0x2026))) << cut.last().toStdString();
    EXPECT_FALSE(cut.join(QString()).contains(QStringLiteral("tail")));
    for (const QString& line : cut)
        EXPECT_LE(metrics.horizontalAdvance(line), 193) << line.toStdString();
}

} // namespace

#include "test_htlabel.moc"
