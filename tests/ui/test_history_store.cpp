// The history view's store against a plain list of lines: line lookups from
// its sparse index, offsets both ways, insertion in the middle, formats.
#include "HistoryStore.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Lines of every kind: empty ones in a row, short ones, one longer than the
// distance between two indexed starts.
QStringList Model()
{
    QStringList lines;
    QRandomGenerator rng(7);
    for (int i = 0; i < 500; ++i) {
        const int kind = rng.bounded(4);
        lines << (kind == 0   ? QString()
                  : kind == 1 ? QStringLiteral("Zeile %1").arg(i)
                  : kind == 2 ? QString(rng.bounded(200), QChar(u'a' + i % 26))
                              : QString());
    }
    lines[250] = QString(10000, u'x');
    return lines;
}

void Fill(HistoryStore& store, const QStringList& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            store.AppendLineBreak();
        store.Insert(store.End(), lines[i], -1);
    }
}

void ExpectSame(const HistoryStore& store, const QStringList& lines)
{
    ASSERT_EQ(store.LineCount(), lines.size());
    // Backwards, so that no line is reached from the one before it.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        ASSERT_EQ(store.LineText(i).toString(), lines[i]) << "line " << i;
    qsizetype offset = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        for (qsizetype col : {qsizetype(0), lines[i].size() / 2, lines[i].size()}) {
            const HistoryStore::Pos p{i, col};
            ASSERT_EQ(store.Offset(p), offset + col) << "line " << i;
            ASSERT_EQ(store.PosOf(offset + col), p)
                << "line " << i;
        }
        offset += lines[i].size() + 1;
    }
    EXPECT_EQ(store.TextLength(), offset - 1);
}

} // namespace

TEST(HistoryStore, LinesAndOffsetsMatchAPlainList)
{
    QStringList lines = Model();
    HistoryStore store;
    Fill(store, lines);
    ExpectSame(store, lines);

    // Text added in the middle moves everything after it.
    for (qsizetype line : {qsizetype(3), qsizetype(250), qsizetype(499)}) {
        store.Insert({line, 0}, QStringLiteral("neu "), -1);
        lines[line].prepend(QStringLiteral("neu "));
    }
    ExpectSame(store, lines);
}

TEST(HistoryStore, FormatsApplyToTheirOwnTextOnly)
{
    HistoryStore store;
    Rtf::Run bold;
    bold.Bold = true;
    Rtf::Run red;
    red.Color = 0x0000FF;
    const int b = store.AddFormat(bold);
    const int r = store.AddFormat(red);
    EXPECT_EQ(store.AddFormat(bold), b);

    store.Insert(store.End(), QStringLiteral("stamp: "), b);
    store.Insert(store.End(), QStringLiteral("text"), r);
    store.AppendLineBreak();
    store.Insert(store.End(), QStringLiteral("dashes"), -1);  // continues the text before
    store.Insert({0, 7}, QStringLiteral("mid "), b);          // between the two runs

    struct Case {
        qsizetype line;
        std::vector<std::tuple<qsizetype, qsizetype, int>> spans;
    };
    const Case cases[] = {
        {0, {{0, 11, b}, {11, 15, r}}},
        {1, {{0, 6, r}}},
    };
    for (const Case& tc : cases) {
        std::vector<std::tuple<qsizetype, qsizetype, int>> got;
        for (const HistoryStore::Span& s : store.Spans(tc.line))
            got.emplace_back(s.from, s.to, s.format);
        EXPECT_EQ(got, tc.spans) << "line " << tc.line;
    }
    // Control characters never reach the text; line breaks become blanks.
    store.Insert(store.End(), QString::fromUtf16(u"a\0b\nc\x01", 6), -1);
    EXPECT_EQ(store.LineText(1).toString(), QStringLiteral("dashesab c"));
}
