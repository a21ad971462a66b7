/*
 * Parses the caption once into lines of runs, each run a stretch of text sharing a colour, an
 * underline and a link. Layout measures the runs in the label's font, records a rectangle for each
 * link run and resizes the label under AutoSize. paintEvent walks the same lines with the same
 * metrics, so the drawn text and the link areas line up. Mouse moves and releases look links up in
 * those rectangles. A caption or font change goes through Layout so that the areas and the size
 * follow.
 */
#include "HTLabel.h"

#include "Graphics.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QtMath>
#include <QPainter>
#include <QUrl>

#include <optional>
#include <utility>

namespace
{

// The character an entity stands for ("nbsp" without "&" and ";"); a null
// character for an entity the label does not know.
QChar EntityChar(const QString& name)
{
    static const struct {
        const char* Name;
        char16_t Char;
    } entities[] = {{"nbsp", u' '}, {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}};
    for (const auto& e : entities) {
        // The lookup ignores case, so "&NBSP;" counts as well as "&nbsp;".
        if (name.compare(QLatin1String(e.Name), Qt::CaseInsensitive) == 0)
            return QChar(e.Char);
    }
    // Callers take the null character to mean that this is not an entity.
    return QChar();
}

// The known entity that starts at `text[i]` ("&nbsp;"): its character and
// the index of its ";". Nothing for anything else.
std::optional<std::pair<QChar, qsizetype>> EntityAt(const QString& text, qsizetype i)
{
    if (text[i] != u'&')
        return std::nullopt;
    // The longest known name is short: look no further than that.
    qsizetype end = i + 1;
    // The scan stops at ';', at the end of the text, or eight characters past '&'. For example,
    // "&amp;" finds ';' at i + 4, while "& more text" runs out with no ';' and stays literal text.
    while (end < text.size() && end - i <= 8 && text[end] != u';')
        ++end;
    if (end >= text.size() || text[end] != u';')
        return std::nullopt;
    // The name is what lies between '&' and ';'.
    const QChar c = EntityChar(text.mid(i + 1, end - i - 1));
    if (c.isNull())
        return std::nullopt;
    return std::make_pair(c, end);
}

// Replaces the known entities of `text`; anything else stays as written.
QString DecodeEntities(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const auto entity = EntityAt(text, i)) {
            out += entity->first;
            // Jumping to the ';' lets the loop's ++i resume right after the entity.
            i = entity->second;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of attribute `name` in a tag's inner text ("FONT COLOR=\"clBlue\""),
// quoted with " or ' or bare up to the next blank; nullopt when absent.
std::optional<QString> Attribute(const QString& tag, const char* name)
{
    const QString key = QLatin1String(name);
    qsizetype i = 0;
    // Skip the tag name.
    while (i < tag.size() && !tag[i].isSpace())
        ++i;
    while (i < tag.size()) {
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        const qsizetype nameStart = i;
        // A name runs up to a blank or '='; blanks may stand on either side of '='.
        while (i < tag.size() && !tag[i].isSpace() && tag[i] != u'=')
            ++i;
        const QString attribute = tag.mid(nameStart, i - nameStart);
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        QString value;
        if (i < tag.size() && tag[i] == u'=') {
            ++i;
            while (i < tag.size() && tag[i].isSpace())
                ++i;
            if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
                const QChar quote = tag[i];
                // An unclosed quote takes the rest of the tag as the value, and i then lands past
                // the end, which stops the loop.
                const qsizetype end = tag.indexOf(quote, i + 1);
                const qsizetype stop = end < 0 ? tag.size() : end;
                value = tag.mid(i + 1, stop - i - 1);
                i = stop + 1;
            } else {
                const qsizetype start = i;
                while (i < tag.size() && !tag[i].isSpace())
                    ++i;
                value = tag.mid(start, i - start);
            }
        }
        // The first attribute with a matching name wins, ignoring case. Its entities are decoded,
        // so href="a&amp;b" gives "a&b".
        if (attribute.compare(key, Qt::CaseInsensitive) == 0)
            return DecodeEntities(value);
        if (attribute.isEmpty())
            ++i;
    }
    return std::nullopt;
}

} // namespace

TJvHTLabel::TJvHTLabel(QWidget* parent, const QString& name) : QWidget(parent)
{
    setObjectName(name);
    setMouseTracking(true);  // the cursor follows the links
    Layout();
}

void TJvHTLabel::SetCaption(const QString& caption)
{
    m_caption = caption;
    m_lines = Parse(caption);
    Layout();
}

void TJvHTLabel::SetAutoSize(bool on)
{
    m_autoSize = on;
    Layout();
}

QList<TJvHTLabel::Line> TJvHTLabel::Parse(const QString& caption)
{
    // Starts with one empty line so text before any <BR> has a place; an empty caption parses to
    // one empty line.
    QList<Line> lines(1);
    QList<QColor> colors;  // FONT COLOR nesting; each FONT pushes one
    // Counts nested <U> tags; text is underlined while the count is above zero, and a stray </U>
    // cannot push it below zero.
    int underline = 0;
    // <A> tags do not nest: an opening one replaces the link and a closing one clears it.
    QString link;

    // Opens a new run whenever the colour, underline or link differs from the last run's. For
    // example, "a<U>b</U>c" gives three runs.
    auto append = [&](QChar c) {
        const QColor color = colors.isEmpty() ? QColor() : colors.last();
        Line& line = lines.last();
        if (line.isEmpty() || line.last().Color != color || line.last().Underline != (underline > 0) ||
            line.last().Link != link)
            line.append(Run{QString(), color, underline > 0, link});
        line.last().Text += c;
    };

    // Once a '<' finds no '>' after it, no later '<' can either, so the search is not repeated for
    // every further '<'.
    bool closesAfter = true;  // a ">" may still follow
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i];
        // CR and LF are dropped, not turned into blanks.
        if (c == u'\r' || c == u'\n')
            continue;
        if (const auto entity = EntityAt(caption, i)) {
            append(entity->first);
            i = entity->second;
            continue;
        }
        if (c != u'<') {
            append(c);
            continue;
        }
        const qsizetype end = closesAfter ? caption.indexOf(u'>', i + 1) : -1;
        if (end < 0) {  // no tag after all, nor at any later "<"
            closesAfter = false;
            append(c);
            continue;
        }
        // The tag is trimmed, so "< br >" counts as BR, and the loop goes on after the '>'.
        const QString tag = caption.mid(i + 1, end - i - 1).trimmed();
        i = end;
        const bool closing = tag.startsWith(u'/');
        // A closing tag may have blanks after '/', as in "</ FONT>".
        const QString body = closing ? tag.mid(1).trimmed() : tag;
        qsizetype nameEnd = 0;
        while (nameEnd < body.size() && !body[nameEnd].isSpace())
            ++nameEnd;
        const QString name = body.left(nameEnd);
        auto is = [&](const char* n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
        if (is("BR")) {
            lines.append(Line());
        } else if (is("U")) {
            underline = closing ? qMax(0, underline - 1) : underline + 1;
        } else if (is("FONT")) {
            if (closing) {
                if (!colors.isEmpty())
                    colors.removeLast();
            } else {
                const std::optional<QString> value = Attribute(tag, "COLOR");
                const std::optional<TColor> color = value ? StringToColor(*value) : std::nullopt;
                // Each opening FONT pushes exactly one entry so its </FONT> pops the right one. A
                // missing or unknown colour repeats the enclosing colour, or the invalid default.
                colors.append(color ? ToQColor(*color) : (colors.isEmpty() ? QColor() : colors.last()));
            }
        } else if (is("A")) {
            // An <A> without href gives an empty link, which draws and acts as plain text.
            link = closing ? QString() : Attribute(tag, "href").value_or(QString());
        }
        // Any other tag draws nothing.
    }
    return lines;
}

int TJvHTLabel::LineHeight() const
{
    // A plain label's text layout puts its lines whole pixels apart.
    return qCeil(QFontMetricsF(font()).lineSpacing());
}

QStringList TJvHTLabel::PlainLines() const
{
    QStringList out;
    for (const Line& line : m_lines) {
        QString text;
        for (const Run& run : line)
            text += run.Text;
        out << text;
    }
    return out;
}

QSize TJvHTLabel::TextSize() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const Line& line : m_lines) {
        int width = 0;
        for (const Run& run : line)
            width += metrics.horizontalAdvance(run.Text);
        widest = qMax(widest, width);
    }
    // The height counts every line, empty ones included, at LineHeight; the width is that of the
    // widest line's summed run advances.
    return QSize(widest, int(m_lines.size()) * LineHeight());
}

void TJvHTLabel::Layout()
{
    // The link rectangles are rebuilt from scratch, so they always follow the current lines and
    // font.
    m_linkAreas.clear();
    const QFontMetrics metrics(font());
    int top = 0;
    for (const Line& line : m_lines) {
        int left = 0;
        for (const Run& run : line) {
            const int width = metrics.horizontalAdvance(run.Text);
            if (!run.Link.isEmpty())
                m_linkAreas.append(LinkArea{QRect(left, top, width, LineHeight()), run.Link});
            left += width;
        }
        top += LineHeight();
    }
    if (m_autoSize)
        resize(TextSize());
    update();
}

QString TJvHTLabel::LinkAt(const QPoint& pos) const
{
    for (const LinkArea& area : m_linkAreas) {
        if (area.Area.contains(pos))
            return area.Link;
    }
    return QString();
}

void TJvHTLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const QColor textColor = palette().color(QPalette::WindowText);
    int top = 0;
    for (const Line& line : m_lines) {
        int left = 0;
        for (const Run& run : line) {
            QFont f = font();
            f.setUnderline(run.Underline);
            painter.setFont(f);
            // Links always draw in clBlue, over any FONT colour. Otherwise an invalid run colour
            // falls back to the palette's WindowText.
            painter.setPen(!run.Link.isEmpty() ? ToQColor(clBlue) : run.Color.isValid() ? run.Color : textColor);
            // Text sits on the baseline, one ascent below the line's top, and left advances by the
            // same horizontalAdvance that Layout used, so the link areas match what is drawn.
            painter.drawText(left, top + metrics.ascent(), run.Text);
            left += metrics.horizontalAdvance(run.Text);
        }
        top += LineHeight();
    }
}

void TJvHTLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A font change moves every run, so the link areas and the AutoSize size are rebuilt.
    if (event->type() == QEvent::FontChange)
        Layout();
}

void TJvHTLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();  // the label takes its own presses; they reach no parent
}

void TJvHTLabel::mouseMoveEvent(QMouseEvent* event)
{
    // The move events arrive without a pressed button because the constructor turned on mouse
    // tracking.
    if (LinkAt(event->position().toPoint()).isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
}

void TJvHTLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Press events are accepted here, so the release also comes to the label and opens a link
    // under it.
    const QString link = LinkAt(event->position().toPoint());
    if (!link.isEmpty())
        QDesktopServices::openUrl(QUrl(link));  // a failure is not looked at
}
