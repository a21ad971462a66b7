// The list view's delimited text files.
#include "ListView.h"

#include "DelimitedText.h"
#include "AtomicSave.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>

namespace {
// Columns a longer line adds have no caption; a modest width.
constexpr int kAddedColumnWidth = 80;
}

void TListView::SaveToCSV(const QString& fileName, bool keepMarkup)
{
    const int columns = ColumnCount();
    const int count = m_items->Count();
    if (columns == 0 || count == 0)
        return;
    QList<DelimitedText::Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const TListItem* item = m_items->Item(i);
        rows.append({item->Caption(), item->SubItems()});
    }
    // A list the next start would refuse is not written: the old file stays.
    const QString text = DelimitedText::WriteText(rows, m_delimiter, columns, keepMarkup);
    if (text.size() > DelimitedText::kLargestList)
        throw EAdvListViewError(QStringLiteral("Cannot create file %1: the list would take more than %2 characters, "
                                               "more than any friendly list holds")
                                    .arg(fileName)
                                    .arg(DelimitedText::kLargestList),
                                {FileFault::ListTooLong, DelimitedText::kLargestList});
    try {
        Files::SaveFileAtomically(fileName, text.toUtf8());
    } catch (const Files::FileError& e) {
        throw EAdvListViewError(QStringLiteral("Cannot create file ") + fileName + QStringLiteral(": ") + e.Reason,
                                e.Fault);
    }
}

void TListView::LoadFromCSV(const QString& fileName)
{
    // A pipe would block the start-up until something writes to it, and a
    // device may never end: only a regular file is read.
    Files::RequireRegularFileOrNothing(QStringLiteral("Cannot read"), fileName);
    // Opened here, so that the failure's error number is known.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        throw EAdvListViewError(QStringLiteral("File cannot be opened: ") + QString::fromLocal8Bit(std::strerror(err)),
                                {FileFault::System, 0, err});
    }
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // A file far beyond any friendly list would take memory many times its
    // size as rows: it is refused, and the close leaves it as it is.
    const auto tooLarge = [&] {
        throw Exception(QStringLiteral("Cannot read %1: it is larger than %2 bytes, more than any friendly list holds")
                            .arg(fileName)
                            .arg(DelimitedText::kLargestFile),
                        {FileFault::TooLarge, DelimitedText::kLargestFile});
    };
    if (file.size() > DelimitedText::kLargestFile)
        tooLarge();
    const QByteArray data = file.read(DelimitedText::kLargestFile + 1);
    if (file.error() != QFileDevice::NoError) {
        const int err = errno;  // the failed read's
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()),
                        {FileFault::System, 0, err});
    }
    if (data.size() > DelimitedText::kLargestFile)
        tooLarge();

    // The bound is on the list as written again: a file of the Windows
    // system grows in UTF-8, and must still be read after the close.
    QChar delimiter = m_delimiter;
    int columns = ColumnCount();
    const std::optional<QList<DelimitedText::Row>> read =
        DelimitedText::Read(data, delimiter, columns, DelimitedText::kLargestList);
    if (!read)
        throw Exception(QStringLiteral("Cannot read %1: its list takes more than %2 characters, more than any "
                                       "friendly list holds")
                            .arg(fileName)
                            .arg(DelimitedText::kLargestList),
                        {FileFault::ListTooLong, DelimitedText::kLargestList});
    const QList<DelimitedText::Row>& rows = *read;
    m_delimiter = delimiter;
    if (columns > ColumnCount()) {
        // All at once: the view is rebuilt once, not per column.
        for (int c = ColumnCount(); c < qMin(columns, kShownColumns); ++c) {
            m_columns.append(QString());
            m_columnWidths.append(kAddedColumnWidth);
        }
        m_columnCount = columns;
        UpdateColumns();
    }
    for (const DelimitedText::Row& row : rows) {
        TListItem* item = m_items->Add();
        item->SetCaption(row.Caption);
        item->SetSubItems(row.SubItems);
    }
}
