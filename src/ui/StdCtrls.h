#pragma once
// The standard controls: labels, check box, combo box, list box, group box,
// panel, bevel, picture, and the string container.

#include "Components.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QStringList>

#include <atomic>

// A label. Its caption is always plain text: computer names come from the
// network and are never read as markup.
class TLabel : public QLabel {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
public:
    explicit TLabel(QWidget* parent = nullptr, const QString& name = QString());

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    bool WordWrap() const { return wordWrap(); }
    void SetWordWrap(bool on) { setWordWrap(on); }
    // With AutoSize the label takes the size of its caption whenever the
    // caption changes; left and top stay.
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);

    // A click with the left mouse button.
    TNotifyEvent OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_autoSize = false;
};

// A label with a drop shadow under its text.
class TShadowLabel : public TLabel {
    Q_OBJECT
    Q_PROPERTY(int ShadowDepth READ ShadowDepth WRITE SetShadowDepth)
    Q_PROPERTY(bool EndEllipsis READ EndEllipsis WRITE SetEndEllipsis)
public:
    explicit TShadowLabel(QWidget* parent = nullptr, const QString& name = QString());

    int ShadowDepth() const { return m_shadowDepth; }
    void SetShadowDepth(int depth);

    // With EndEllipsis the caption wraps inside the label (anywhere, when a
    // word is longer than a line) and the last line that fits ends with
    // "..." when the text goes on beyond it.
    bool EndEllipsis() const { return m_endEllipsis; }
    void SetEndEllipsis(bool on);
    // The lines drawn with EndEllipsis.
    QStringList EllipsisLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_shadowDepth = 1;
    bool m_endEllipsis = false;
};

// A check box. Changing Checked from code fires OnClick as a click of the
// user does; the state is mirrored for readers on other threads.
class TCheckBox : public QCheckBox {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
public:
    explicit TCheckBox(QWidget* parent = nullptr, const QString& name = QString());

    QString Caption() const;
    void SetCaption(const QString& caption);

    // Main thread (from another thread it is CheckedFromAnyThread).
    bool Checked() const;
    // A change of state fires OnClick (unguarded: an exception of the handler
    // reaches the caller). Setting the current state again does nothing.
    void SetChecked(bool checked);

    // Any thread: the state of the moment, without the main thread.
    bool CheckedFromAnyThread() const { return m_checked.load(std::memory_order_acquire); }

    // A long caption wraps inside the box's width.
    bool WordWrap() const { return m_wrapLabel != nullptr; }
    void SetWordWrap(bool on);

    TNotifyEvent OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void PlaceWrapLabel();

    std::atomic<bool> m_checked{false};
    bool m_inSetChecked = false;
    QLabel* m_wrapLabel = nullptr;
};

// A drop-down list to choose from (no typing). OnChange fires only when the
// user picks an item, never when code sets ItemIndex.
class TComboBox : public QComboBox {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QString Text READ Text)
public:
    explicit TComboBox(QWidget* parent = nullptr, const QString& name = QString());

    QStringList Items() const;
    // Replaces the lines; the chosen index stays when it is still a line.
    void SetItems(const QStringList& items);
    int ItemIndex() const { return currentIndex(); }
    // An index outside the lines selects nothing (-1).
    void SetItemIndex(int index);
    QString Text() const { return currentText(); }

    TNotifyEvent OnChange;
};

// A list of text lines, not sorted. The hidden `Whitelist` is one.
class TListBox : public QListWidget {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int Count READ Count)
public:
    explicit TListBox(QWidget* parent = nullptr, const QString& name = QString());

    QStringList Items() const;
    void SetItems(const QStringList& items);
    int Count() const { return count(); }
    QString Line(int index) const;  // empty text outside the list
    int Add(const QString& line);   // returns the new line's index
    // Deleting an index outside the list (-1 included) does nothing.
    void Delete(int index);
    void Clear() { clear(); }
    // The first line that equals `text` as a whole, letter case ignored;
    // -1 when none does. A line that merely begins with it does not count.
    int IndexOf(const QString& text) const;

    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);
};

class TGroupBox : public QGroupBox {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TGroupBox(QWidget* parent = nullptr, const QString& name = QString());

    QString Caption() const { return title(); }
    void SetCaption(const QString& caption) { setTitle(caption); }
};

// A plain panel; its caption is drawn centred, as plain text.
class TPanel : public QFrame {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TPanel(QWidget* parent = nullptr, const QString& name = QString());

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};

// A separator line.
class TBevel : public QFrame {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
public:
    explicit TBevel(QWidget* parent = nullptr, const QString& name = QString());
};

// A picture.
class TImage : public QLabel {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(QPixmap Picture READ Picture WRITE SetPicture)
public:
    explicit TImage(QWidget* parent = nullptr, const QString& name = QString());

    QPixmap Picture() const { return pixmap(); }
    void SetPicture(const QPixmap& picture) { setPixmap(picture); }
};

// A string container: a named list of lines that is not shown.
class TStrHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
public:
    explicit TStrHolder(QObject* parent = nullptr, const QString& name = QString());

    QStringList Items() const { return m_items; }
    void SetItems(const QStringList& items) { m_items = items; }
    // Line `index`, or the empty text when the list has no such line.
    QString Line(int index) const { return m_items.value(index); }
    int Count() const { return int(m_items.size()); }

private:
    QStringList m_items;
};
