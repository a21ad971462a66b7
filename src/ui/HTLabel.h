#pragma once
// A label that draws its caption as a small markup language:
//   <BR>                      ends a line (CR and LF in the text break nothing)
//   &nbsp; &amp; &lt; &gt; &quot;   one blank, "&", "<", ">", '"'
//   <FONT COLOR="clBlue">...</FONT>   text in a colour of the class library's names
//   <U>...</U>                underlined
//   <A href="...">...</A>     a link, drawn in blue; the hand cursor over it,
//                             a mouse-button release over it opens the address
// Any other tag draws nothing. With AutoSize (the default) the label takes
// the size of its text whenever the caption or the font changes; its left and
// top edges stay. Lines are as far apart as those of a plain label in the
// same font, so that the two stand side by side line by line.

#include "Components.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QWidget>

class TJvHTLabel : public QWidget {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
public:
    explicit TJvHTLabel(QWidget* parent = nullptr, const QString& name = QString());

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);

    // One stretch of text drawn alike.
    struct Run {
        QString Text;
        QColor Color;  // invalid: the label's own text colour
        bool Underline = false;
        QString Link;  // empty: no link
    };
    using Line = QList<Run>;
    // The caption as it draws, line by line.
    const QList<Line>& Lines() const { return m_lines; }
    // The drawn text of each line, without markup.
    QStringList PlainLines() const;
    // The size the text takes in the label's font.
    QSize TextSize() const;
    // The distance of two lines.
    int LineHeight() const;
    // The link under a point of the label; empty when there is none.
    QString LinkAt(const QPoint& pos) const;

    static QList<Line> Parse(const QString& caption);

    QSize sizeHint() const override { return TextSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Layout();

    QString m_caption;
    bool m_autoSize = true;
    QList<Line> m_lines;
    struct LinkArea {
        QRect Area;
        QString Link;
    };
    QList<LinkArea> m_linkAreas;
};
