/*
 * Builds the explorer bar from plain widgets. The bar is a QWidget whose vertical layout holds one
 * box per section, with a stretch at the end that keeps the sections packed at the top. Each
 * section's box holds a header QLabel and a nested layout of item QToolButtons. Sections are
 * QObject children of the bar and items are children of their section. Both reach upward through
 * their pointers for the bar's image list and header look, and both are only ever appended, so
 * vector order is index order.
 */
#include "ExplorerBar.h"

#include "Fonts.h"
#include "ListView.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

// --- TExplorerBarItem --------------------------------------------------------

TExplorerBarItem::TExplorerBarItem(TExplorerBarSection* section, const QString& caption, int imageIndex)
    : QObject(section), m_section(section), m_imageIndex(imageIndex)
{
    // The button is made inside the section's box, which the section constructor creates before
    // AddItem can run.
    m_button = new QToolButton(section->m_box);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setAutoRaise(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_button->setText(caption);
    // A real click runs OnClick through FireGuarded, while Click() calls it directly.
    connect(m_button, &QToolButton::clicked, this, [this] { FireGuarded(OnClick, this); });
    SetImageIndex(imageIndex);
}

QString TExplorerBarItem::Caption() const
{
    return m_button->text();
}

void TExplorerBarItem::SetCaption(const QString& caption)
{
    m_button->setText(caption);
}

void TExplorerBarItem::SetImageIndex(int index)
{
    m_imageIndex = index;
    TImageList* images = m_section->m_bar->m_images;
    // With no image list or a negative index the button gets an empty icon; for example, AddItem's
    // default of -1 shows text only.
    m_button->setIcon(images && index >= 0 ? images->Icon(index) : QIcon());
    // The icon size follows the list's cell size; without a list the previous size stays.
    if (images)
        m_button->setIconSize(QSize(images->Width(), images->Height()));
}

bool TExplorerBarItem::Visible() const
{
    return m_visible;
}

void TExplorerBarItem::SetVisible(bool on)
{
    // The flag is kept apart from the button's own isVisible, which reads false while the bar is
    // hidden; Visible() reports what was set.
    m_visible = on;
    m_button->setVisible(on);
}

bool TExplorerBarItem::Enabled() const
{
    return m_button->isEnabled();
}

void TExplorerBarItem::SetEnabled(bool on)
{
    m_button->setEnabled(on);
}

void TExplorerBarItem::Click()
{
    // A null OnClick is skipped.
    if (OnClick)
        OnClick(this);
}

// --- TExplorerBarSection -----------------------------------------------------

TExplorerBarSection::TExplorerBarSection(TExplorerBar* bar, const QString& name, const QString& caption)
    : QObject(bar), m_bar(bar)
{
    setObjectName(name);
    // The box is parented to the bar but only takes a place once AddSection inserts it into the
    // bar's layout.
    m_box = new QWidget(bar);
    auto* layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(8, 8, 8, 4);
    layout->setSpacing(2);
    m_header = new QLabel(caption, m_box);
    // Plain text, so a caption containing markup characters shows as written.
    m_header->setTextFormat(Qt::PlainText);
    // Copies the bar's current header font and colour, so a section added after
    // SetSectionHeaderStyle matches the earlier ones.
    QFont font = bar->m_headerFont;
    m_header->setFont(font);
    QPalette palette = m_header->palette();
    palette.setColor(QPalette::WindowText, bar->m_headerColor);
    m_header->setPalette(palette);
    layout->addWidget(m_header);
    // Items go in a nested layout indented by 6 pixels under the header; AddItem appends to it.
    m_itemLayout = new QVBoxLayout;
    m_itemLayout->setContentsMargins(6, 0, 0, 0);
    m_itemLayout->setSpacing(0);
    layout->addLayout(m_itemLayout);
}

QString TExplorerBarSection::Caption() const
{
    return m_header->text();
}

void TExplorerBarSection::SetCaption(const QString& caption)
{
    m_header->setText(caption);
}

TExplorerBarItem* TExplorerBarSection::AddItem(const QString& caption, int imageIndex)
{
    auto* item = new TExplorerBarItem(this, caption, imageIndex);
    m_items.push_back(item);
    m_itemLayout->addWidget(item->m_button);
    return item;
}

TExplorerBarItem* TExplorerBarSection::Item(int index) const
{
    // An out-of-range index returns nullptr instead of failing.
    if (index < 0 || index >= ItemCount())
        return nullptr;
    return m_items[size_t(index)];
}

// --- TExplorerBar ------------------------------------------------------------

TExplorerBar::TExplorerBar(QWidget* parent, const QString& name)
    : QWidget(parent), m_headerColor(82, 82, 198)
{
    setObjectName(name);
    // Starts from the widget's own font so the size follows the bar's; only the families and the
    // weight change.
    m_headerFont = font();
    m_headerFont.setFamilies(ProportionalFamilies({QStringLiteral("Tahoma")}));
    m_headerFont.setBold(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // The background is filled with the palette's Base colour rather than its Window colour.
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    setPalette(palette);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    // The stretch stays the last entry of the layout; AddSection inserts each box before it.
    m_layout->addStretch(1);
}

TExplorerBarSection* TExplorerBar::AddSection(const QString& name, const QString& caption)
{
    auto* section = new TExplorerBarSection(this, name, caption);
    m_sections.push_back(section);
    // With two sections the layout holds box, box, stretch: count() is 3 and the new box goes in
    // at position 2.
    m_layout->insertWidget(m_layout->count() - 1, section->m_box);  // before the stretch
    return section;
}

TExplorerBarSection* TExplorerBar::Section(int index) const
{
    if (index < 0 || index >= SectionCount())
        return nullptr;
    return m_sections[size_t(index)];
}

void TExplorerBar::SetImages(TImageList* images)
{
    // Each existing item reloads its icon from the new list; a null list clears every icon.
    m_images = images;
    for (TExplorerBarSection* section : m_sections) {
        for (TExplorerBarItem* item : section->m_items)
            item->SetImageIndex(item->ImageIndex());
    }
}

void TExplorerBar::SetSectionHeaderStyle(const QFont& font, const QColor& color)
{
    // Whatever face is asked for, the headings never fall to a monospace one.
    m_headerFont = WithProportionalFallbacks(font);
    m_headerColor = color;
    // Restyles the headers already built; sections added later read m_headerFont and m_headerColor
    // in their constructor.
    for (TExplorerBarSection* section : m_sections) {
        section->m_header->setFont(m_headerFont);
        QPalette palette = section->m_header->palette();
        palette.setColor(QPalette::WindowText, color);
        section->m_header->setPalette(palette);
    }
}
