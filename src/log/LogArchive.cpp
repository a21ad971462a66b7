#include "Ulglogfile.h"

#include <QTimeZone>

#include <algorithm>

namespace LogArchive {

QDate DateIn(const QDateTime& Moment, const QDateTime& Now)
{
    switch (Now.timeSpec()) {
    case Qt::LocalTime:
        return Moment.toLocalTime().date();
    case Qt::UTC:
        return Moment.toUTC().date();
    case Qt::OffsetFromUTC:
        return Moment.toOffsetFromUtc(Now.offsetFromUtc()).date();
    case Qt::TimeZone:
        return Moment.toTimeZone(Now.timeZone()).date();
    }
    return Moment.toLocalTime().date();
}

int DayCount(const QDate& CreatedLocal, const QDate& TodayLocal)
{
    const qint64 days = TodayLocal.toJulianDay() - CreatedLocal.toJulianDay() + 1;
    return int(std::clamp<qint64>(days, 0, 1 << 30));
}

bool Due(TLogArchiveMode Mode, std::int64_t Size, std::int32_t MaxSize, const QDate& CreatedLocal,
         const QDate& TodayLocal)
{
    switch (Mode) {
    case bkNone:
        return false;
    case bkSize:
        // The whole size: a file past 4 GiB is still past the limit.
        return Size >= std::int64_t(MaxSize);
    case bkDaily:
        // Created before today. A count of 1 would hold on the creation day
        // itself and archive every single line into a file of its own.
        return DayCount(CreatedLocal, TodayLocal) >= 2;
    case bkWeekly:
        return DayCount(CreatedLocal, TodayLocal) >= 7;
    case bkMonthly:
        return DayCount(CreatedLocal, TodayLocal) >= TodayLocal.daysInMonth();
    }
    return false;
}

QString FileName(const QString& LogFileName, const QString& ArchiveDir, const QDate& TodayLocal, int Counter)
{
    const QString name = LogFileName.mid(LogFileName.lastIndexOf(u'/') + 1);
    const QString monthYear = FormatDateTime(QStringLiteral("mm-yyyy"), QDateTime(TodayLocal, QTime(0, 0)));
    const QString file = LogFormat(QStringLiteral("%s-%s.%d"), {name, monthYear, Counter});
    return ArchiveDir.isEmpty() ? file : ArchiveDir + u'/' + file;
}

}  // namespace LogArchive
