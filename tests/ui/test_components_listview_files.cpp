// The list view's delimited text files ("whitelist.dat"): load, save and
// their failures.
#include "DelimitedRows.h"
#include "DelimitedText.h"
#include "FifoFeeder.h"
#include "FileSizeLimit.h"
#include "ListView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

class ListViewFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        List.AddColumn(QString(), -1);
    }
    QString Path(const char* name = "whitelist.dat") const { return m_dir.filePath(QLatin1String(name)); }
    bool WriteFile(const QByteArray& data, const char* name = "whitelist.dat") const
    {
        QFile f(Path(name));
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }
    QByteArray ReadFile(const char* name = "whitelist.dat") const
    {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void AddRow(const QString& caption, const QStringList& subs, int image = 2)
    {
        TListItem* item = List.Items()->Add();
        item->SetCaption(caption);
        item->SetSubItems(subs);
        item->SetImageIndex(image);
    }
    QList<Row> Rows() const
    {
        QList<Row> rows;
        for (int i = 0; i < List.Items()->Count(); ++i)
            rows.append({List.Items()->Item(i)->Caption(), List.Items()->Item(i)->SubItems()});
        return rows;
    }

    QTemporaryDir m_dir;
    TListView List;
};

TEST_F(ListViewFile, LoadAppendsRowsWithoutImagesAndKeepsTheDetectedDelimiterForTheSave)
{
    AddRow(QStringLiteral("Earlier"), {QStringLiteral("Office"), QStringLiteral("10.0.0.9")});
    ASSERT_TRUE(WriteFile("A;B,C;10.0.0.1\r\nD;E,F;10.0.0.2\r\n"));
    List.LoadFromCSV(Path());
    EXPECT_EQ(Rows(), (QList<Row>{R("Earlier", {"Office", "10.0.0.9"}), R("A", {"B,C", "10.0.0.1"}),
                                  R("D", {"E,F", "10.0.0.2"})}));
    EXPECT_EQ(List.Items()->Item(1)->ImageIndex(), -1);
    EXPECT_EQ(List.Items()->Item(0)->ImageIndex(), 2);
    EXPECT_EQ(List.ColumnCount(), 3);
    EXPECT_EQ(List.Delimiter(), QChar(u';'));

    List.SaveToCSV(Path("out.dat"), true);
    EXPECT_EQ(ReadFile("out.dat"),
              QByteArray("Earlier;Office;10.0.0.9\r\nA;\"B,C\";10.0.0.1\r\nD;\"E,F\";10.0.0.2\r\n"));
}

// Rows removed from a Windows file read with ";": what the close writes
// reads back at the next start with the same rows, addresses kept.
TEST_F(ListViewFile, RowsLeftOfAWindowsFileReadBackAfterTheClose)
{
    const struct {
        const char* Name;
        QByteArray File;
        int Removed;  // the rows removed, from the first on
        int Skip;     // after removing, from this row on
        QList<Row> Left;
    } cases[] = {
        {"the first two of four, a row without address next",
         "B\xfcro;10.0.0.1\r\nDrucker;10.0.0.2\r\nLabor\r\nServer;10.0.0.4\r\n", 2, 0,
         {R("Labor"), R("Server", {"10.0.0.4"})}},
        {"the second of three, a wider row next",
         "PC1;10.0.0.1\r\nPC2;10.0.0.2\r\nPrinter;10.0.0.3;Floor 2\r\n", 1, 1,
         {R("PC1", {"10.0.0.1"}), R("Printer", {"10.0.0.3", "Floor 2"})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteFile(c.File));
        TListView first;
        first.AddColumn(QString(), -1);
        first.LoadFromCSV(Path());
        ASSERT_EQ(first.Delimiter(), QChar(u';'));
        for (int i = 0; i < c.Removed; ++i)
            first.Items()->Delete(c.Skip);
        first.SaveToCSV(Path(), true);

        for (int run = 0; run < 2; ++run) {
            TListView next;
            next.AddColumn(QString(), -1);
            next.LoadFromCSV(Path());
            QList<Row> rows;
            for (int i = 0; i < next.Items()->Count(); ++i)
                rows.append({next.Items()->Item(i)->Caption(), next.Items()->Item(i)->SubItems()});
            EXPECT_EQ(rows, c.Left) << ReadFile().toStdString();
            next.SaveToCSV(Path(), true);
        }
    }
}

TEST_F(ListViewFile, AWideLineKeepsItsFieldsButTheViewStaysNarrow)
{
    QByteArray line = "wide";
    for (int i = 0; i < 1000; ++i)
        line += "," + QByteArray::number(i);
    ASSERT_TRUE(WriteFile(line + "\r\nnarrow,10.0.0.1\r\n"));
    List.LoadFromCSV(Path());
    EXPECT_EQ(List.ColumnCount(), 1000);
    EXPECT_EQ(List.ReportView()->model()->columnCount(), TListView::kShownColumns);
    List.SaveToCSV(Path("out.dat"), true);
    EXPECT_EQ(ReadFile("out.dat"), line + "\r\nnarrow,10.0.0.1\r\n");
}

// A list from the Windows system just short of the bound grows in UTF-8 at
// the close; the next start still reads all of it. A list that grows past
// the bound while the program runs is not written: the old file stays, and
// the next start reads that.
TEST_F(ListViewFile, WhatTheSaveWritesTheNextLoadReads)
{
    QByteArray windows;
    int count = 0;
    for (;; ++count) {
        const QByteArray line = "B\xfcro-PC M\xfcller \x80" + QByteArray::number(count) + ";10.0." +
                                QByteArray::number(count / 256 % 256) + "." + QByteArray::number(count % 256) + "\r\n";
        if (windows.size() + line.size() > DelimitedText::kLargestList)
            break;
        windows += line;
    }
    ASSERT_TRUE(WriteFile(windows));
    List.LoadFromCSV(Path());
    ASSERT_EQ(List.Items()->Count(), count);
    const QList<Row> rows = Rows();
    List.SaveToCSV(Path(), true);
    EXPECT_GT(ReadFile().size(), DelimitedText::kLargestList);  // "ü" and "€" take more bytes in UTF-8

    TListView next;
    next.AddColumn(QString(), -1);
    next.LoadFromCSV(Path());
    ASSERT_EQ(next.Items()->Count(), count);
    EXPECT_EQ(next.Items()->Item(count - 1)->Caption(), rows.last().Caption);
    EXPECT_EQ(next.Items()->Item(count - 1)->SubItems(), rows.last().SubItems);

    // Grown past the bound: refused, the file as it was.
    const QByteArray saved = ReadFile();
    AddRow(QString(200, QChar(u'x')), {QStringLiteral("10.9.9.9")});
    try {
        List.SaveToCSV(Path(), true);
        ADD_FAILURE() << "no error";
    } catch (const EAdvListViewError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Cannot create file %1: the list would take more than %2 characters, more "
                                            "than any friendly list holds")
                                 .arg(Path())
                                 .arg(DelimitedText::kLargestList));
    }
    EXPECT_EQ(ReadFile(), saved);
}

TEST_F(ListViewFile, FailuresAndNothingToWrite)
{
    AddRow(QStringLiteral("Kept"), {QStringLiteral("10.0.0.1")});
    try {
        List.LoadFromCSV(Path("missing.dat"));
        ADD_FAILURE() << "no error";
    } catch (const EAdvListViewError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("File cannot be opened: No such file or directory"));
    }
    EXPECT_EQ(Rows(), QList<Row>{R("Kept", {"10.0.0.1"})});

    // A pipe under the file's name would block the start-up until something
    // writes to it: it is refused, not read.
    {
        FifoFeeder fifo(Path("pipe.dat"), "Fed,10.0.0.9\r\n");
        ASSERT_TRUE(fifo.Made());
        EXPECT_THROW(List.LoadFromCSV(Path("pipe.dat")), Exception);
    }
    EXPECT_EQ(Rows(), QList<Row>{R("Kept", {"10.0.0.1"})});

    // A file far larger than any friendly list is refused whole; one of
    // the largest size still loads.
    ASSERT_TRUE(WriteFile(QByteArray(DelimitedText::kLargestFile + 1, ','), "huge.dat"));
    try {
        List.LoadFromCSV(Path("huge.dat"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Cannot read %1: it is larger than %2 bytes, more than any friendly list "
                                            "holds")
                                 .arg(Path("huge.dat"))
                                 .arg(DelimitedText::kLargestFile));
    }
    EXPECT_EQ(Rows(), QList<Row>{R("Kept", {"10.0.0.1"})});
    // The longest list, written with its line end, loads; one character
    // more does not.
    ASSERT_TRUE(WriteFile(QByteArray(DelimitedText::kLargestList - 11, 'n') + ",10.0.0.2", "largest.dat"));
    List.LoadFromCSV(Path("largest.dat"));
    ASSERT_EQ(List.Items()->Count(), 2);
    EXPECT_EQ(List.Items()->Item(1)->SubItems(), QStringList{QStringLiteral("10.0.0.2")});
    List.Items()->Delete(1);
    ASSERT_TRUE(WriteFile(QByteArray(DelimitedText::kLargestList - 10, 'n') + ",10.0.0.2", "longer.dat"));
    try {
        List.LoadFromCSV(Path("longer.dat"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Cannot read %1: its list takes more than %2 characters, more than any "
                                            "friendly list holds")
                                 .arg(Path("longer.dat"))
                                 .arg(DelimitedText::kLargestList));
    }
    EXPECT_EQ(Rows(), QList<Row>{R("Kept", {"10.0.0.1"})});
    EXPECT_TRUE(List.Delimiter().isNull());
    ASSERT_TRUE(QFile::remove(Path("huge.dat")) && QFile::remove(Path("largest.dat")) && QFile::remove(Path("longer.dat")));

    // A folder where the file should be: cannot be replaced.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.dat")));
    try {
        List.SaveToCSV(Path("folder.dat"), true);
        ADD_FAILURE() << "no error";
    } catch (const EAdvListViewError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Cannot create file ") + Path("folder.dat") +
                                 QStringLiteral(": it is a directory, not a regular file"));
    }
    EXPECT_TRUE(QFileInfo(Path("folder.dat")).isDir());

    // A disk that fills up: the old file stays whole.
    ASSERT_TRUE(WriteFile("Old,10.0.0.7\r\n"));
    for (int i = 0; i < 2000; ++i)
        AddRow(QStringLiteral("Host %1").arg(i), {QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256)});
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Valid());
        EXPECT_THROW(List.SaveToCSV(Path(), true), EAdvListViewError);
    }
    EXPECT_EQ(ReadFile(), QByteArray("Old,10.0.0.7\r\n"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("whitelist.dat")});

    // No rows, or no columns: the file is neither created nor changed.
    List.Items()->Clear();
    List.SaveToCSV(Path(), true);
    EXPECT_EQ(ReadFile(), QByteArray("Old,10.0.0.7\r\n"));
    TListView noColumns;
    noColumns.Items()->Add()->SetCaption(QStringLiteral("x"));
    noColumns.SaveToCSV(Path("none.dat"), true);
    EXPECT_FALSE(QFileInfo::exists(Path("none.dat")));
}

} // namespace
