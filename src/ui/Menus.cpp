/*
 * Wraps QAction and QMenu in items and pop-up menus with captions, default items, tags and integer
 * shortcuts. An item's click and a menu's opening reach the owner through OnClick and OnPopup,
 * both fired through FireGuarded when Qt triggers them. The menu keeps its own list of the items
 * added through Add, and DefaultItem searches only that list.
 */
#include "Menus.h"

TMenuItem::TMenuItem(QObject* parent, const QString& name, const QString& caption) : QAction(parent)
{
    setObjectName(name);
    SetCaption(caption);
    // A click from Qt goes through FireGuarded, while Click() calls OnClick directly.
    connect(this, &QAction::triggered, this, [this] { FireGuarded(OnClick, this); });
}

void TMenuItem::SetCaption(const QString& caption)
{
    m_caption = caption;
    // The separator flag follows every caption change, so setting a real caption later turns a
    // separator back into an item.
    setSeparator(caption == QStringLiteral("-"));
    // "&" marks the access key in menus as it does in the captions we get.
    // A separator shows no text (styles would draw the "-" beside the line).
    setText(isSeparator() ? QString() : caption);
}

void TMenuItem::SetChecked(bool on)
{
    // An item becomes checkable only when first checked; unchecking an item that was never checked
    // leaves it plain.
    if (on && !isCheckable())
        setCheckable(true);
    setChecked(on);
}

void TMenuItem::SetDefault(bool on)
{
    m_default = on;
    QFont f = font();
    f.setBold(on);
    setFont(f);
}

int TMenuItem::ShortCut() const
{
    const QKeySequence keys = shortcut();
    // Only the first key combination of the sequence is returned; a two-chord shortcut loses its
    // second chord here.
    return keys.isEmpty() ? 0 : keys[0].toCombined();
}

void TMenuItem::SetShortCut(int key)
{
    setShortcut(key == 0 ? QKeySequence() : QKeySequence(QKeyCombination::fromCombined(key)));
}

void TMenuItem::Click()
{
    if (!isEnabled())
        return;
    if (OnClick)
        OnClick(this);
}

TPopupMenu::TPopupMenu(QWidget* parent, const QString& name) : QMenu(parent)
{
    setObjectName(name);
    connect(this, &QMenu::aboutToShow, this, [this] { FireGuarded(OnPopup, this); });
}

TMenuItem* TPopupMenu::Add(const QString& name, const QString& caption)
{
    auto* item = new TMenuItem(this, name, caption);
    // Both overloads end here, so m_items and the menu's actions stay in the same order.
    Add(item);
    return item;
}

void TPopupMenu::Add(TMenuItem* item)
{
    m_items.append(item);
    addAction(item);
}

TMenuItem* TPopupMenu::DefaultItem() const
{
    for (TMenuItem* item : m_items) {
        if (item->Default() && item->isVisible())
            return item;
    }
    return nullptr;
}

void TPopupMenu::Popup(const QPoint& globalPos)
{
    popup(globalPos);
}
