#pragma once
// The explorer bar: a vertical side panel of sections, each a header caption
// over a column of items with an image and a caption. Clicking an item runs
// its OnClick.

#include "Components.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;
class TExplorerBar;
class TExplorerBarSection;
class TImageList;

class TExplorerBarItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
public:
    QString Caption() const;
    void SetCaption(const QString& caption);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    bool Visible() const;
    void SetVisible(bool on);
    bool Enabled() const;
    void SetEnabled(bool on);

    // Runs OnClick as a click on the item does (unguarded).
    void Click();

    TNotifyEvent OnClick;

    QToolButton* Button() const { return m_button; }

private:
    friend class TExplorerBarSection;
    TExplorerBarItem(TExplorerBarSection* section, const QString& caption, int imageIndex);

    TExplorerBarSection* m_section;
    QToolButton* m_button;
    int m_imageIndex;
    bool m_visible = true;
};

class TExplorerBarSection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ItemCount READ ItemCount)
public:
    QString Caption() const;
    void SetCaption(const QString& caption);

    // Appends an item; its image is `imageIndex` of the bar's Images.
    TExplorerBarItem* AddItem(const QString& caption, int imageIndex = -1);
    TExplorerBarItem* Item(int index) const;  // nullptr outside the items
    int ItemCount() const { return int(m_items.size()); }

    TExplorerBar* Bar() const { return m_bar; }

private:
    friend class TExplorerBar;
    friend class TExplorerBarItem;
    TExplorerBarSection(TExplorerBar* bar, const QString& name, const QString& caption);

    TExplorerBar* m_bar;
    QWidget* m_box;
    QLabel* m_header;
    QVBoxLayout* m_itemLayout;
    std::vector<TExplorerBarItem*> m_items;
};

class TExplorerBar : public QWidget {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(int SectionCount READ SectionCount)
public:
    explicit TExplorerBar(QWidget* parent = nullptr, const QString& name = QString());

    // Appends a section named `name` (its component name, e.g. "Section1").
    TExplorerBarSection* AddSection(const QString& name, const QString& caption);
    TExplorerBarSection* Section(int index) const;  // nullptr outside
    int SectionCount() const { return int(m_sections.size()); }

    // The item images (not owned).
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images);

    // Header look of every section.
    void SetSectionHeaderStyle(const QFont& font, const QColor& color);

private:
    friend class TExplorerBarItem;
    friend class TExplorerBarSection;
    QVBoxLayout* m_layout;
    std::vector<TExplorerBarSection*> m_sections;
    TImageList* m_images = nullptr;
    QFont m_headerFont;
    QColor m_headerColor;
};

// The window description's name for the component pack's side panel.
using TLMDExplorerBar = TExplorerBar;
