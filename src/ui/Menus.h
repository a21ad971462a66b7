#pragma once
// Pop-up menus and their items. A default item is shown in bold; a
// double-click on what the menu serves runs the same handler as that item
// (the owner wires that up, DefaultItem() finds it).

#include "Components.h"

#include <QAction>
#include <QList>
#include <QMenu>

class TMenuItem : public QAction {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    // The key combination shown beside the caption, as Qt combines key and
    // modifiers (QKeyCombination::toCombined); 0 for none.
    Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
public:
    // A caption of "-" makes the item a separator line.
    explicit TMenuItem(QObject* parent = nullptr, const QString& name = QString(),
                       const QString& caption = QString());

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool on) { setEnabled(on); }
    bool Visible() const { return isVisible(); }
    void SetVisible(bool on) { setVisible(on); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool on);
    bool Default() const { return m_default; }
    void SetDefault(bool on);
    QString Hint() const { return statusTip(); }
    void SetHint(const QString& hint) { setStatusTip(hint); }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    int ShortCut() const;
    void SetShortCut(int key);

    // Runs OnClick as a click on the item does (unguarded: an exception of
    // the handler reaches the caller). Nothing when the item is disabled.
    void Click();

    TNotifyEvent OnClick;

private:
    QString m_caption;
    bool m_default = false;
    int m_tag = 0;
};

class TPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TPopupMenu(QWidget* parent = nullptr, const QString& name = QString());

    // Appends an item made with this menu as its parent and returns it.
    TMenuItem* Add(const QString& name, const QString& caption);
    // Appends an item made elsewhere (the menu does not take ownership).
    void Add(TMenuItem* item);
    int Count() const { return int(m_items.size()); }
    TMenuItem* Item(int index) const { return m_items.value(index); }
    // The first visible default item, or nullptr.
    TMenuItem* DefaultItem() const;

    // Opens the menu at a global screen position; OnPopup runs first.
    void Popup(const QPoint& globalPos);

    // Runs each time the menu is about to open.
    TNotifyEvent OnPopup;

private:
    QList<TMenuItem*> m_items;
};
