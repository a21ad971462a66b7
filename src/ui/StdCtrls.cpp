/*
 * Puts the standard controls on top of Qt widgets, each constructor naming the object with the
 * given name. Notifications go out through TNotifyEvent fields: labels fire OnClick on a
 * left-button release inside them, the combo box fires OnChange on user activation, and the check
 * box fires OnClick on a user click and on SetChecked. The check box keeps an atomic copy of its
 * state, updated from toggled, for readers on other threads, and its optional wrap label takes
 * over the caption from the built-in text. TShadowLabel can draw its caption itself, wrapped and
 * cut with an ellipsis.
 */
#include "StdCtrls.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QThread>

// --- TLabel ------------------------------------------------------------------

TLabel::TLabel(QWidget* parent, const QString& name) : QLabel(parent)
{
    setObjectName(name);
    setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    // Only with AutoSize does the label resize to the new caption.
    if (m_autoSize)
        adjustSize();
}

void TLabel::SetAutoSize(bool on)
{
    m_autoSize = on;
    if (on)
        adjustSize();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A release outside the label cancels the click, so pressing and then dragging off fires
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        FireGuarded(OnClick, this);
}

// --- TShadowLabel ------------------------------------------------------------

TShadowLabel::TShadowLabel(QWidget* parent, const QString& name) : TLabel(parent, name)
{
    // The constructor applies the default depth, so the shadow is present from the start.
    SetShadowDepth(m_shadowDepth);
}

void TShadowLabel::SetShadowDepth(int depth)
{
    m_shadowDepth = depth;
    // A depth of zero or less removes the effect altogether.
    if (depth <= 0) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* shadow = new QGraphicsDropShadowEffect(this);
    // A blur of 0 gives a sharp grey copy of the text, offset down and right by depth pixels.
    shadow->setBlurRadius(0);
    shadow->setOffset(depth, depth);
    shadow->setColor(QColor(160, 160, 160));
    setGraphicsEffect(shadow);  // deletes the previous effect
}

void TShadowLabel::SetEndEllipsis(bool on)
{
    m_endEllipsis = on;
    update();
}

QStringList TShadowLabel::EllipsisLines() const
{
    const QRect area = contentsRect();
    const QFontMetrics metrics(font());
    const QString caption = text();
    QTextLayout layout(caption, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // Here top is the height used by the lines before this one.
    for (int top = 0;; top += metrics.height()) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        // A line is the last that fits when another full line after it would pass the bottom: with
        // a line height of 15 and an area 40 high, top 0 gives 30 > 40, false, and top 15 gives 45
        // > 40, true, so two lines are drawn.
        const bool lastThatFits = top + 2 * metrics.height() > area.height();
        if (lastThatFits && line.textStart() + line.textLength() < caption.size()) {
            // The rest does not fit: this line ends it, cut with "...".
            const QString rest = caption.mid(line.textStart()).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, area.width());
            break;
        }
        // trimmed drops the blanks where the layout broke the line.
        lines << caption.mid(line.textStart(), line.textLength()).trimmed();
        if (lastThatFits)
            break;
    }
    layout.endLayout();
    return lines;
}

void TShadowLabel::paintEvent(QPaintEvent* event)
{
    if (!m_endEllipsis) {
        TLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    const QFontMetrics metrics(font());
    int top = area.top();
    for (const QString& line : EllipsisLines()) {
        // Each line's baseline is top plus ascent, drawn from the left edge of the contents.
        painter.drawText(area.left(), top + metrics.ascent(), line);
        top += metrics.height();
    }
}

// --- TCheckBox ---------------------------------------------------------------

TCheckBox::TCheckBox(QWidget* parent, const QString& name) : QCheckBox(parent)
{
    setObjectName(name);
    // Every change of state, from the user or from code, reaches the mirror.
    connect(this, &QAbstractButton::toggled, this,
            [this](bool on) { m_checked.store(on, std::memory_order_release); });
    // A click of the user (mouse or space bar); code goes through SetChecked.
    connect(this, &QAbstractButton::clicked, this, [this] { FireGuarded(OnClick, this); });
}

QString TCheckBox::Caption() const
{
    // While wrapping, the caption lives in the label and the box's own text is empty.
    return m_wrapLabel ? m_wrapLabel->text() : text();
}

void TCheckBox::SetCaption(const QString& caption)
{
    if (m_wrapLabel)
        m_wrapLabel->setText(caption);
    else
        setText(caption);
}

bool TCheckBox::Checked() const
{
    if (QThread::currentThread() != thread())
        return CheckedFromAnyThread();
    return isChecked();
}

void TCheckBox::SetChecked(bool checked)
{
    // Setting the current state again returns here, so OnClick does not fire.
    if (checked == isChecked())
        return;
    // setChecked emits toggled, which updates the mirror, but not clicked, so OnClick fires only
    // once, from the line below.
    setChecked(checked);
    if (OnClick)
        OnClick(this);
}

void TCheckBox::SetWordWrap(bool on)
{
    if (on == WordWrap())
        return;
    if (on) {
        m_wrapLabel = new QLabel(text(), this);
        m_wrapLabel->setTextFormat(Qt::PlainText);
        m_wrapLabel->setWordWrap(true);
        m_wrapLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Clicks on the text go to the box, as on its own caption.
        m_wrapLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The caption now lives only in the label, so clearing the box's text keeps it from being
        // drawn twice.
        setText(QString());
        m_wrapLabel->show();
        // The label is placed at once; resizeEvent keeps it placed afterwards.
        PlaceWrapLabel();
    } else {
        // Turning wrapping off moves the caption back into the box's own text.
        const QString caption = m_wrapLabel->text();
        delete m_wrapLabel;
        m_wrapLabel = nullptr;
        setText(caption);
    }
}

void TCheckBox::PlaceWrapLabel()
{
    if (!m_wrapLabel)
        return;
    QStyleOptionButton option;
    initStyleOption(&option);
    // The indicator width plus the label spacing, both taken from the style, put the label where
    // the built-in caption would start.
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    // qMax keeps the width from going negative when the box is narrower than the indent.
    m_wrapLabel->setGeometry(indent, 0, qMax(0, width() - indent), height());
}

void TCheckBox::resizeEvent(QResizeEvent* event)
{
    QCheckBox::resizeEvent(event);
    PlaceWrapLabel();
}

bool TCheckBox::hitButton(const QPoint& pos) const
{
    if (m_wrapLabel)
        return rect().contains(pos);
    return QCheckBox::hitButton(pos);
}

// --- TComboBox ---------------------------------------------------------------

TComboBox::TComboBox(QWidget* parent, const QString& name) : QComboBox(parent)
{
    setObjectName(name);
    setEditable(false);
    // `activated` comes from the user only; code changes stay silent.
    connect(this, &QComboBox::activated, this, [this] { FireGuarded(OnChange, this); });
}

QStringList TComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TComboBox::SetItems(const QStringList& items)
{
    const int index = currentIndex();
    // clear resets the index to -1, and SetItemIndex restores it only if it is still in range:
    // index 3 with two new items gives -1. None of these steps emits activated.
    clear();
    addItems(items);
    SetItemIndex(index);
}

void TComboBox::SetItemIndex(int index)
{
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

// --- TListBox ----------------------------------------------------------------

TListBox::TListBox(QWidget* parent, const QString& name) : QListWidget(parent)
{
    setObjectName(name);
    // Without sorting, indexes follow the order of insertion, which Add and Line depend on.
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QStringList TListBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << item(i)->text();
    return items;
}

void TListBox::SetItems(const QStringList& items)
{
    clear();
    addItems(items);
}

QString TListBox::Line(int index) const
{
    if (index < 0 || index >= count())
        return QString();
    return item(index)->text();
}

int TListBox::Add(const QString& line)
{
    addItem(line);
    // The list is unsorted, so addItem appends and the new row is count() - 1.
    return count() - 1;
}

void TListBox::Delete(int index)
{
    if (index < 0 || index >= count())
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete takeItem(index);
}

int TListBox::IndexOf(const QString& text) const
{
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TListBox::SetItemIndex(int index)
{
    setCurrentRow(index >= 0 && index < count() ? index : -1);
}

// --- TGroupBox, TPanel, TBevel, TImage, TStrHolder ---------------------------

TGroupBox::TGroupBox(QWidget* parent, const QString& name) : QGroupBox(parent)
{
    setObjectName(name);
}

TPanel::TPanel(QWidget* parent, const QString& name) : QFrame(parent)
{
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    // The background fill makes the panel paint its palette background.
    setAutoFillBackground(true);
}

void TPanel::SetCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (m_caption.isEmpty())
        return;
    QPainter painter(this);
    // The caption is drawn over the frame, wrapping at word boundaries inside the contents
    // rectangle.
    painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, m_caption);
}

TBevel::TBevel(QWidget* parent, const QString& name) : QFrame(parent)
{
    setObjectName(name);
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Sunken);
}

TImage::TImage(QWidget* parent, const QString& name) : QLabel(parent)
{
    setObjectName(name);
}

TStrHolder::TStrHolder(QObject* parent, const QString& name) : QObject(parent)
{
    setObjectName(name);
}
