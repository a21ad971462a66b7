// The history view: its line primitives, loading and saving "history.dat",
// and what a failed or interrupted save leaves behind.
#include "RichEdit.h"

#include "Exception.h"
#include "Rtf.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include "FileSizeLimit.h"
#include "SharedTemp.h"

#include <gtest/gtest.h>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Piece {
    QString text;
    bool bold;
    TColor color;
    bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Piece& p)
{
    return os << '"' << p.text.toStdString() << "\" bold=" << p.bold << " color=" << std::hex << p.color << std::dec;
}

// The formatted runs of one line as the view shows them (no colour of its
// own: 0xFFFFFFFF).
std::vector<Piece> Pieces(const TJvRichEdit& view, int line)
{
    std::vector<Piece> out;
    for (const Rtf::Run& run : view.LineRuns(line).Runs) {
        const bool bold = run.Bold.value_or(view.font().bold());
        const TColor color = run.Color.value_or(0xFFFFFFFF);
        if (!out.empty() && out.back().bold == bold && out.back().color == color)
            out.back().text += run.Text;
        else
            out.push_back({run.Text, bold, color});
    }
    return out;
}

const QString kStamp = QStringLiteral("2026.03.01 10:11:12: ");

// The steps the main window takes for one history entry.
void Entry(TJvRichEdit& view, const QString& text, TColor color, bool shutdown = false)
{
    view.SetSelAttributes(true, clBlack);
    view.AppendLine(kStamp);
    view.SetSelAttributes(false, color);
    view.InsertAtCaret(text);
    if (shutdown)
        view.AppendLine(QString(35, u'-'));
}

struct View : ::testing::Test {
    View()
    {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(8);
        font.setBold(true);
        view.setFont(font);
        view.resize(400, 200);
    }

    QString PathOf(const QString& name) const { return dir.filePath(name); }

    void WriteFile(const QString& name, const QByteArray& data) const
    {
        QFile f(PathOf(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QByteArray ReadFile(const QString& name) const
    {
        QFile f(PathOf(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    TJvRichEdit view;
};

} // namespace

TEST_F(View, EntriesKeepTheirOwnFormats)
{
    Entry(view, QStringLiteral("Das Programm wurde gestartet."), clBlack);
    Entry(view, QStringLiteral("Der unbekannte Computer <b>x</b> wurde gefunden"), clRed);
    Entry(view, QStringLiteral("Der Computer {\\rtf1 hat sich abgemeldet"), clBlue);
    Entry(view, QStringLiteral("Das Programm wurde beendet."), clBlack, true);

    EXPECT_EQ(view.LinesCount(), 5);
    EXPECT_EQ(view.Lines(), (QStringList{kStamp + "Das Programm wurde gestartet.",
                                         kStamp + "Der unbekannte Computer <b>x</b> wurde gefunden",
                                         kStamp + "Der Computer {\\rtf1 hat sich abgemeldet",
                                         kStamp + "Das Programm wurde beendet.", QString(35, u'-')}));
    EXPECT_EQ(Pieces(view, 1), (std::vector<Piece>{{kStamp, true, clBlack},
                                                   {"Der unbekannte Computer <b>x</b> wurde gefunden", false, clRed}}));
    EXPECT_EQ(Pieces(view, 2)[1].color, clBlue);
    // No format set for the dash line: it continues the text before it.
    EXPECT_EQ(Pieces(view, 4), (std::vector<Piece>{{QString(35, u'-'), false, clBlack}}));
    // The caret ends after the last text, nothing selected.
    EXPECT_EQ(view.SelLength(), 0);
    EXPECT_EQ(view.SelStart(), view.TextLength());
}

TEST_F(View, CaretStandsAfterTheNewLinesText)
{
    Entry(view, QStringLiteral("a"), clRed);
    view.SetSelAttributes(true, clBlack);
    view.AppendLine(kStamp);
    EXPECT_EQ(view.CaretPos(), QPoint(int(kStamp.size()), 1));
    EXPECT_EQ(view.SelLength(), 0);
}

TEST_F(View, UserSelectionIsGivenUpAndKeepsItsFormat)
{
    Entry(view, QStringLiteral("first"), clRed);
    view.SetSelStart(2);
    view.SetSelLength(int(kStamp.size()) + 1);
    ASSERT_EQ(view.SelText(), (kStamp + "fir").mid(2));

    Entry(view, QStringLiteral("second"), clGreen);
    EXPECT_EQ(view.SelLength(), 0);
    EXPECT_EQ(view.Lines(), (QStringList{kStamp + "first", kStamp + "second"}));
    EXPECT_EQ(Pieces(view, 0), (std::vector<Piece>{{kStamp, true, clBlack}, {"first", false, clRed}}));
}

// Entries taken back (a close that was refused): the view is as it was
// before them, down to the file it saves, and later entries go on from
// there as in a view that never held them.
TEST_F(View, TruncateTakesBackTheLastEntries)
{
    const auto earlier = [](TJvRichEdit& v) {
        for (int i = 0; i < 100; ++i)
            Entry(v, QStringLiteral("line %1").arg(i), i % 2 ? clRed : clGreen);
    };
    earlier(view);
    const int length = view.TextLength();
    view.SaveToFile(PathOf("before.dat"));

    Entry(view, QStringLiteral("Das Programm wurde beendet."), clBlack, true);
    for (int i = 0; i < 40; ++i)  // well past the store's line samples
        Entry(view, QString(300, u'x'), clBlue);
    view.Truncate(length);

    EXPECT_EQ(view.TextLength(), length);
    EXPECT_EQ(view.SelStart(), length);
    view.SaveToFile(PathOf("after.dat"));
    EXPECT_EQ(ReadFile("after.dat"), ReadFile("before.dat"));

    TJvRichEdit fresh;
    fresh.setFont(view.font());
    earlier(fresh);
    for (TJvRichEdit* v : {&view, &fresh})
        Entry(*v, QStringLiteral("Das Programm wurde beendet."), clBlack, true);
    ASSERT_EQ(view.Lines(), fresh.Lines());
    for (int i = 0; i < fresh.LinesCount(); ++i)
        EXPECT_EQ(Pieces(view, i), Pieces(fresh, i)) << "line " << i;
}

TEST_F(View, NamesNeverBreakTheLine)
{
    Entry(view, QStringLiteral("evil\nname\r\x2029\x2028\xFDD0 end"), clRed);
    EXPECT_EQ(view.LinesCount(), 1);
    EXPECT_EQ(view.Lines()[0], kStamp + "evil name     end");
}

TEST_F(View, SavedHistoryReloadsAndExtends)
{
    Entry(view, QStringLiteral("Das Programm wurde gestartet."), clBlack);
    Entry(view, QStringLiteral("Der Computer Käthe-PC 日本 € wurde gefunden"), clGreen);
    Entry(view, QStringLiteral("<b>x</b>"), clRed);
    Entry(view, QStringLiteral("Das Programm wurde beendet."), clBlack, true);
    const QString file = PathOf("history.dat");
    view.SaveToFile(file);

    std::vector<std::vector<Piece>> before;
    for (int i = 0; i < view.LinesCount(); ++i)
        before.push_back(Pieces(view, i));

    TJvRichEdit next;
    next.setFont(view.font());
    next.LoadFromFile(file);
    EXPECT_EQ(next.Lines(), view.Lines());
    for (int i = 0; i < view.LinesCount(); ++i)
        EXPECT_EQ(Pieces(next, i), before[size_t(i)]) << "line " << i;
    EXPECT_EQ(next.SelStart(), 0);

    // The next run extends it and stores it again.
    Entry(next, QStringLiteral("Das Programm wurde gestartet."), clBlack);
    next.SaveToFile(file);
    TJvRichEdit third;
    third.LoadFromFile(file);
    EXPECT_EQ(third.LinesCount(), 6);
    EXPECT_EQ(third.Lines().mid(0, 5), view.Lines());
    EXPECT_EQ(Pieces(third, 5), (std::vector<Piece>{{kStamp, true, clBlack}, {"Das Programm wurde gestartet.", false, clBlack}}));
}

TEST_F(View, NewEntryStartsOnItsOwnLineAfterLoad)
{
    struct Case {
        QByteArray file;
        QStringList before;
    };
    const Case cases[] = {
        {"", {}},
        {"alt 1\nalt 2", {"alt 1", "alt 2"}},
        {"alt 1\r\nalt 2\r\n", {"alt 1", "alt 2"}},
        {"alt 1\n\n", {"alt 1", ""}},
        {"{\\rtf1\\ansi alt 1\\par alt 2}", {"alt 1", "alt 2"}},
        {"{\\rtf1\\ansi alt 1\\par alt 2\\par}", {"alt 1", "alt 2"}},
    };
    for (const Case& tc : cases) {
        WriteFile("history.dat", tc.file);
        view.LoadFromFile(PathOf("history.dat"));
        EXPECT_EQ(view.Lines(), tc.before) << tc.file.constData();
        Entry(view, QStringLiteral("neu"), clRed);
        EXPECT_EQ(view.Lines(), tc.before + QStringList{kStamp + "neu"}) << tc.file.constData();
    }
}

TEST_F(View, PlainTextLinesTakeTheBaseFont)
{
    WriteFile("history.dat", "eine Zeile\n");
    view.LoadFromFile(PathOf("history.dat"));
    ASSERT_EQ(view.LinesCount(), 1);
    EXPECT_EQ(Pieces(view, 0), (std::vector<Piece>{{"eine Zeile", true, 0xFFFFFFFF}}));
}

TEST_F(View, LoadFailureLeavesTheViewUntouched)
{
    Entry(view, QStringLiteral("bleibt"), clRed);
    const QStringList lines = view.Lines();
    for (const QString& path : {PathOf("missing.dat"), dir.path()})
        EXPECT_THROW(view.LoadFromFile(path), Exception) << path.toStdString();
    // RTF that ends before the file does: the rest would be lost at the close.
    WriteFile("history.dat", "{\\rtf1\\ansi entry one\\par\r\n}entry two\\par\r\nentry three\\par }");
    EXPECT_THROW(view.LoadFromFile(PathOf("history.dat")), Exception);
    EXPECT_EQ(view.Lines(), lines);
    EXPECT_EQ(Pieces(view, 0)[1].color, clRed);
}

TEST_F(View, LoadRefusesWhatIsNotAFile)
{
    // A pipe would block the start-up until something writes to it, and a
    // device like /dev/zero never ends. The helper ends the wait on the pipe
    // after a while, so that a load that waits for it still returns.
    const QByteArray fifo = QFile::encodeName(PathOf("history.dat"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 300 && !done; ++i) {
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);  // the reader now sees the end of the pipe
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    Entry(view, QStringLiteral("bleibt"), clRed);
    EXPECT_THROW(view.LoadFromFile(PathOf("history.dat")), Exception);
    done = true;
    writer.join();
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(PathOf("zero.dat")).constData()), 0);
    EXPECT_THROW(view.LoadFromFile(PathOf("zero.dat")), Exception);
    EXPECT_EQ(view.Lines(), QStringList{kStamp + "bleibt"});
}

TEST_F(View, SelectCopyAndClear)
{
    Entry(view, QStringLiteral("<b>x</b> & {\\rtf"), clRed);
    Entry(view, QStringLiteral("zwei"), clBlue);
    view.SelectAllText();
    view.CopyToClipboard();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), view.Lines().join(u'\n'));
    ASSERT_TRUE(data->hasHtml());
    // The HTML reads back with the same text and colours.
    QTextDocument html;
    html.setHtml(data->html());
    EXPECT_EQ(html.toPlainText(), view.Lines().join(u'\n'));
    const QTextCursor found = html.find(QStringLiteral("zwei"));
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(FromQColor(found.charFormat().foreground().color()), clBlue);
    EXPECT_FALSE(found.charFormat().font().bold());
    const QTextCursor stamp = html.find(kStamp);
    EXPECT_TRUE(stamp.charFormat().font().bold());
    const Rtf::Content rtf = Rtf::Read(data->data(QStringLiteral("text/rtf")));
    ASSERT_EQ(rtf.Lines.size(), 2);
    EXPECT_EQ(rtf.Lines[0].Text(), view.Lines()[0]);
    EXPECT_EQ(rtf.Lines[1].Runs.back().Color, clBlue);

    view.ClearAll();
    EXPECT_EQ(view.LinesCount(), 0);
    EXPECT_EQ(view.TextLength(), 0);
    Entry(view, QStringLiteral("nach dem Löschen"), clBlack, true);
    EXPECT_EQ(view.Lines(), (QStringList{kStamp + "nach dem Löschen", QString(35, u'-')}));
}

TEST_F(View, SaveReplacesTheFileByRename)
{
    Entry(view, QStringLiteral("neu"), clRed);
    WriteFile("history.dat", "alt\n");
    // A second name for the old file: writing in place would change it too.
    ASSERT_EQ(::link(QFile::encodeName(PathOf("history.dat")).constData(),
                     QFile::encodeName(PathOf("old-link")).constData()), 0);
    view.SaveToFile(PathOf("history.dat"));
    EXPECT_EQ(ReadFile("old-link"), QByteArray("alt\n"));
    EXPECT_TRUE(Rtf::IsRtf(ReadFile("history.dat")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left
}

TEST_F(View, FailedSaveKeepsTheOldFile)
{
    for (int i = 0; i < 200; ++i)
        Entry(view, QStringLiteral("Eintrag %1").arg(i), clRed);
    WriteFile("history.dat", "alt\n");

    // The disk takes no more than 4 KiB: the write fails halfway.
    bool thrown = false;
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Valid());
        try {
            view.SaveToFile(PathOf("history.dat"));
        } catch (const Exception& e) {
            thrown = !e.Message.isEmpty();
        }
    }

    EXPECT_TRUE(thrown);
    EXPECT_EQ(ReadFile("history.dat"), QByteArray("alt\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"history.dat"});
}

TEST_F(View, SaveIntoUnwritableFolderOrFileFails)
{
    Entry(view, QStringLiteral("neu"), clRed);
    // The ordinary user must reach the folders (SharedTemp.h).
    QTemporaryDir shared(SharedTempPath() + QStringLiteral("/tarnwick-test-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    ::chmod(QFile::encodeName(shared.path()).constData(), 0755);
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
    };
    for (const Case& tc : {Case{"read-only folder", 0555, 0666}, Case{"write-protected file", 0755, 0444}}) {
        const QString sub = shared.filePath(QString::fromLatin1(tc.what));
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString file = sub + "/history.dat";
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("alt\n");
        }
        ::chmod(QFile::encodeName(file).constData(), tc.fileMode);
        ::chmod(QFile::encodeName(sub).constData(), tc.folderMode);

        // Root may write anywhere, so the save runs as an ordinary user there.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            if (::access(QFile::encodeName(sub).constData(), X_OK) != 0)
                _exit(4);
            try {
                view.SaveToFile(file);
            } catch (const Exception&) {
                _exit(0);
            }
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << tc.what << " (1: the save claimed success, 3: no user to run as, 4: the folder is out of reach)";
        EXPECT_EQ(QDir(sub).entryList(QDir::Files | QDir::Hidden), QStringList{"history.dat"}) << tc.what;
        ::chmod(QFile::encodeName(sub).constData(), 0755);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("alt\n")) << tc.what;
    }
}

TEST_F(View, SaveKilledHalfwayLeavesAReadableFile)
{
    Entry(view, QStringLiteral("gespeichert"), clGreen);
    view.SaveToFile(PathOf("history.dat"));
    const QByteArray saved = ReadFile("history.dat");
    for (int i = 0; i < 500; ++i)
        Entry(view, QStringLiteral("Eintrag %1").arg(i), clRed);

    // The child's write outgrows its file size limit, and the kernel kills it
    // in the middle of the save.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(SIGXFSZ, SIG_DFL);
        try {
            view.SaveToFile(PathOf("history.dat"));
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    EXPECT_EQ(ReadFile("history.dat"), saved);
    TJvRichEdit reloaded;
    reloaded.LoadFromFile(PathOf("history.dat"));
    EXPECT_EQ(reloaded.Lines(), QStringList{kStamp + "gespeichert"});
}

// ---------------------------------------------------------------- large and hostile histories

namespace {

void Send(QWidget* to, QEvent&& event)
{
    QApplication::sendEvent(to, &event);
}

void Key(TJvRichEdit& view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Send(&view, QKeyEvent(QEvent::KeyPress, key, mods));
}

void Mouse(TJvRichEdit& view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    Send(view.viewport(), QMouseEvent(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                                      Qt::NoModifier));
}

} // namespace

TEST_F(View, HostileFilesLoadWhatIsShownOnlyAndSaveBackNoLarger)
{
    // One unbroken line used to take the start-up time's square of its length,
    // a file of line breaks gigabytes, and a zero-filled file was saved back
    // four times larger.
    constexpr qsizetype kSize = 4 * 1024 * 1024;
    struct Case {
        const char* what;
        QByteArray data;
        int lines;
        qsizetype lastLength;
        qsizetype savedAtMost;
    };
    const Case cases[] = {
        {"one line of text", QByteArray(kSize, 'a'), 1, kSize, kSize + 512},
        {"one line of RTF", "{\\rtf1\\ansi " + QByteArray(kSize, 'b') + "}", 1, kSize, kSize + 512},
        {"words without a break", QByteArray("ab ").repeated(kSize / 3), 1, kSize / 3 * 3, kSize + 512},
        {"line feeds", QByteArray(kSize, '\n'), int(kSize), 0, 2 * kSize + 512},
        {"CR LF pairs", QByteArray("\r\n").repeated(kSize / 2), int(kSize / 2), 0, kSize + 512},
        {"zeros", QByteArray(kSize, '\0'), 0, 0, 512},
    };
    view.show();
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        WriteFile("history.dat", tc.data);
        view.LoadFromFile(PathOf("history.dat"));
        ASSERT_EQ(view.LinesCount(), tc.lines);
        if (tc.lines > 0) {
            EXPECT_EQ(view.LineRuns(tc.lines - 1).Text().size(), tc.lastLength);
        }
        EXPECT_LE(view.HeldBytes(), 3 * kSize);

        // Shown at the top and at the end: only what is on screen is laid out.
        (void)view.grab();
        EXPECT_LE(view.LaidOutCharacters(), 16 * 4096);
        Key(view, Qt::Key_End, Qt::ControlModifier);
        (void)view.grab();
        EXPECT_LE(view.LaidOutCharacters(), 16 * 4096);
        EXPECT_EQ(view.SelStart(), view.TextLength());

        view.SaveToFile(PathOf("saved.dat"));
        EXPECT_LE(QFileInfo(PathOf("saved.dat")).size(), tc.savedAtMost);
        TJvRichEdit reread;
        reread.LoadFromFile(PathOf("saved.dat"));
        EXPECT_EQ(reread.LinesCount(), tc.lines);

        // The history goes on after it, on a line of its own.
        Entry(view, QStringLiteral("neu"), clRed);
        EXPECT_EQ(view.LinesCount(), tc.lines + 1);
        EXPECT_EQ(view.Lines().last(), kStamp + "neu");
    }
}

TEST_F(View, ScrollBarFollowsTheRowsShown)
{
    // 20,000 entries of one row each: the scroll bar counts rows.
    for (int i = 0; i < 20000; ++i)
        Entry(view, QStringLiteral("Eintrag %1").arg(i, 5, 10, QLatin1Char('0')), clRed);
    view.show();
    (void)view.grab();
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GE(bar->maximum(), 19000);

    // A click at the top row puts the caret on the line the bar stands at.
    struct Case {
        double at;  // part of the bar's range
    };
    for (const Case tc : {Case{0}, Case{0.25}, Case{0.5}, Case{0.9}}) {
        bar->setValue(int(bar->maximum() * tc.at));
        Mouse(view, QEvent::MouseButtonPress, QPoint(20, 8), Qt::LeftButton);
        Mouse(view, QEvent::MouseButtonRelease, QPoint(20, 8), Qt::NoButton);
        EXPECT_NEAR(view.CaretPos().y(), bar->value(), 2) << tc.at;
    }
    // Keys move the caret and keep it in view.
    Key(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 0);
    Key(view, Qt::Key_PageDown);
    EXPECT_GT(view.CaretPos().y(), 3);
    Key(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_LE(view.LaidOutCharacters(), 512 * 64);

    // A new entry scrolls to the end again.
    bar->setValue(0);
    Entry(view, QStringLiteral("neu"), clRed);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(View, SelectionByMouseAndKeyboard)
{
    Entry(view, QStringLiteral("erste"), clRed);
    Entry(view, QStringLiteral("zweite"), clBlue);
    view.show();
    const QStringList lines = view.Lines();

    // Dragging from the far left of the first row to the far right of the second.
    Mouse(view, QEvent::MouseButtonPress, QPoint(0, 6), Qt::LeftButton);
    const int rowHeight = QFontMetrics(view.font()).lineSpacing();
    Mouse(view, QEvent::MouseMove, QPoint(view.viewport()->width() - 1, 6 + rowHeight), Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, QPoint(view.viewport()->width() - 1, 6 + rowHeight), Qt::NoButton);
    EXPECT_EQ(view.SelText(), lines.join(u'\n'));

    struct Case {
        const char* what;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        QString selected;
    };
    const Case cases[] = {
        {"shift+end", {{Qt::Key_End, Qt::ShiftModifier}}, lines[0]},
        {"shift+down", {{Qt::Key_Down, Qt::ShiftModifier}}, lines[0] + "\n"},
        {"right, shift+right twice", {{Qt::Key_Right, {}}, {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier}},
         lines[0].mid(1, 2)},
        {"ctrl+end, shift+left", {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Left, Qt::ShiftModifier}}, lines[1].right(1)},
        {"ctrl+a", {{Qt::Key_A, Qt::ControlModifier}}, lines.join(u'\n')},
    };
    for (const Case& tc : cases) {
        view.SetSelStart(0);
        for (const auto& [key, mods] : tc.keys)
            Key(view, key, mods);
        EXPECT_EQ(view.SelText(), tc.selected) << tc.what;
    }
}

TEST_F(View, LongLinesWrapAtTheViewsWidth)
{
    const QString words = QStringLiteral("wort ").repeated(200).trimmed();
    Entry(view, words, clRed);
    Entry(view, QStringLiteral("kurz"), clRed);
    view.show();
    view.SetSelStart(0);
    Key(view, Qt::Key_Down);
    // Still on the first line, a row further on; wrapped between words.
    EXPECT_EQ(view.CaretPos().y(), 0);
    EXPECT_GT(view.CaretPos().x(), 10);
    const int firstRow = view.CaretPos().x();
    EXPECT_EQ(view.LineRuns(0).Text().at(firstRow - 1), u' ');

    // Wider, and the same row holds more.
    view.resize(800, 200);
    view.SetSelStart(0);
    Key(view, Qt::Key_Down);
    EXPECT_GT(view.CaretPos().x(), firstRow);
}

// ---------------------------------------------------------------- as users handle it

namespace {

void Wheel(TJvRichEdit& view, int delta)
{
    const QPointF at(20, 20);
    Send(view.viewport(), QWheelEvent(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                                      Qt::NoModifier, Qt::NoScrollPhase, false));
}

bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A view of many one-row entries, shown at its top.
void FillAndShowTop(TJvRichEdit& view, int entries)
{
    for (int i = 0; i < entries; ++i)
        Entry(view, QStringLiteral("Eintrag %1").arg(i, 3, 10, QLatin1Char('0')), clRed);
    view.show();
    (void)view.grab();
    Key(view, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(view.verticalScrollBar()->value(), 0);
}

} // namespace

TEST_F(View, FineWheelStepsAddUpToWhatANotchScrolls)
{
    FillAndShowTop(view, 200);
    QScrollBar* bar = view.verticalScrollBar();
    Wheel(view, -120);
    const int notch = bar->value();
    ASSERT_GT(notch, 0);

    // Eight 15-unit steps of a touchpad, 120 steps of one unit, three of 40,
    // and steps of 7 that do not divide a notch: a notch in all, each way.
    bar->setValue(0);
    for (const int step : {15, 1, 40, 7}) {
        SCOPED_TRACE(step);
        for (const int direction : {-1, 1}) {
            for (int left = 120; left > 0; left -= step)
                Wheel(view, direction * std::min(step, left));
            EXPECT_EQ(bar->value(), direction < 0 ? notch : 0);
        }
    }
}

TEST_F(View, SelectionHeldBeyondTheEdgeScrollsOnWithoutMoving)
{
    FillAndShowTop(view, 200);
    QScrollBar* bar = view.verticalScrollBar();
    const int height = view.viewport()->height();

    // Pressed on the first row, moved once below the view, then held still.
    Mouse(view, QEvent::MouseButtonPress, QPoint(2, 8), Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, QPoint(40, height + 15), Qt::LeftButton);
    const int afterMove = bar->value();
    EXPECT_TRUE(WaitFor([&] { return bar->value() >= afterMove + 10; })) << bar->value();
    // The selection follows the rows that come into view.
    EXPECT_EQ(view.SelStart(), 0);
    EXPECT_GE(view.CaretPos().y(), bar->value() + 5);

    // Above the view it scrolls back up, and the selection shrinks with it.
    Mouse(view, QEvent::MouseMove, QPoint(40, -15), Qt::LeftButton);
    const int before = bar->value();
    EXPECT_TRUE(WaitFor([&] { return bar->value() <= before - 5; })) << bar->value();
    EXPECT_LE(view.CaretPos().y(), bar->value() + 1);

    // Let go: it stops.
    Mouse(view, QEvent::MouseButtonRelease, QPoint(40, -15), Qt::NoButton);
    const int released = bar->value();
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(bar->value(), released);
    EXPECT_GT(view.SelLength(), 0);
}

TEST_F(View, TripleClickSelectsTheLineAndDraggingGoesByLines)
{
    Entry(view, QStringLiteral("erste Zeile"), clRed);
    Entry(view, QStringLiteral("zweite Zeile"), clBlue);
    Entry(view, QStringLiteral("dritte Zeile"), clGreen);
    view.show();
    const QStringList lines = view.Lines();
    const int rowHeight = QFontMetrics(view.font()).lineSpacing();
    const QPoint second(60, 6 + rowHeight);

    Mouse(view, QEvent::MouseButtonPress, second, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, second, Qt::NoButton);
    Mouse(view, QEvent::MouseButtonPress, second, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonDblClick, second, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, second, Qt::NoButton);
    const QString word = view.SelText();
    EXPECT_FALSE(word.isEmpty());
    EXPECT_TRUE(lines[1].contains(word)) << word.toStdString();
    EXPECT_FALSE(word.contains(u' '));

    Mouse(view, QEvent::MouseButtonPress, second, Qt::LeftButton);
    EXPECT_EQ(view.SelText(), lines[1]);
    // Dragged up into the first line: both lines, whole.
    Mouse(view, QEvent::MouseMove, QPoint(30, 6), Qt::LeftButton);
    EXPECT_EQ(view.SelText(), lines[0] + "\n" + lines[1]);
    Mouse(view, QEvent::MouseButtonRelease, QPoint(30, 6), Qt::NoButton);

    // A click well after the double click is a click again.
    Mouse(view, QEvent::MouseButtonPress, second, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, second, Qt::NoButton);
    Mouse(view, QEvent::MouseButtonPress, second, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonDblClick, second, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, second, Qt::NoButton);
    WaitFor([] { return false; }, QApplication::doubleClickInterval() + 100);
    Mouse(view, QEvent::MouseButtonPress, second, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, second, Qt::NoButton);
    EXPECT_EQ(view.SelLength(), 0);
}

TEST_F(View, ScreenReadersReadTheTextCaretAndSelection)
{
    Entry(view, QStringLiteral("Das Programm wurde gestartet."), clBlack);
    Entry(view, QStringLiteral("Der Computer pc-1 wurde gefunden"), clRed);
    view.setAccessibleName(QStringLiteral("Verlauf"));
    view.show();
    const QStringList lines = view.Lines();
    const QString all = lines.join(u'\n');

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(access, nullptr);
    // A read-only text of many lines, as Qt presents a read-only QTextEdit.
    EXPECT_EQ(access->role(), QAccessible::EditableText);
    EXPECT_TRUE(access->state().readOnly);
    EXPECT_FALSE(access->state().editable);
    EXPECT_TRUE(access->state().multiLine);
    EXPECT_EQ(access->text(QAccessible::Name), "Verlauf");
    EXPECT_EQ(access->text(QAccessible::Value), all);

    QAccessibleTextInterface* text = access->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), all.size());
    EXPECT_EQ(text->text(0, text->characterCount()), all);
    EXPECT_EQ(text->cursorPosition(), view.SelStart());
    EXPECT_EQ(text->selectionCount(), 0);

    // The user's selection, and one the screen reader makes.
    view.SetSelStart(2);
    view.SetSelLength(5);
    EXPECT_EQ(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(2, 7));
    const int second = int(lines[0].size()) + 1;
    text->setSelection(0, second, second + 10);
    EXPECT_EQ(view.SelText(), lines[1].left(10));
    text->setCursorPosition(second + 3);
    EXPECT_EQ(view.SelLength(), 0);
    EXPECT_EQ(view.CaretPos(), QPoint(3, 1));

    // Lines and words around an offset.
    struct Case {
        QAccessible::TextBoundaryType type;
        int offset;
        QString expected;
        int expectedStart;
    };
    const int pc = second + int(lines[1].indexOf(QStringLiteral("pc-1")));
    const Case cases[] = {
        {QAccessible::LineBoundary, 3, lines[0] + "\n", 0},
        {QAccessible::LineBoundary, second + 4, lines[1], second},
        {QAccessible::WordBoundary, pc + 1, QStringLiteral("pc"), pc},
        {QAccessible::CharBoundary, second, lines[1].left(1), second},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.offset);
        int s = -1, e = -1;
        EXPECT_EQ(text->textAtOffset(tc.offset, tc.type, &s, &e).trimmed(), tc.expected.trimmed());
        EXPECT_EQ(s, tc.expectedStart);
    }
    int s = -1, e = -1;
    EXPECT_EQ(text->textAfterOffset(3, QAccessible::LineBoundary, &s, &e), lines[1]);
    EXPECT_EQ(text->textBeforeOffset(second + 2, QAccessible::LineBoundary, &s, &e), lines[0] + "\n");

    // A character on screen is found where it is drawn.
    const QRect place = text->characterRect(second + 5);
    ASSERT_TRUE(place.isValid());
    EXPECT_EQ(text->offsetAtPoint(place.center()), second + 5);
    // Its format: the red text of the entry.
    EXPECT_TRUE(text->attributes(second + int(kStamp.size()) + 1, &s, &e).contains(QStringLiteral("rgb(255,0,0)")));
    EXPECT_EQ(s, second + int(kStamp.size()));
    EXPECT_EQ(e, second + int(lines[1].size()));
}
