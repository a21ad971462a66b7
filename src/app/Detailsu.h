#pragma once
// TDetailsFrm: the details dialog of one computer. Borderless and modal, made
// anew for every showing by the main window's details handlers, which fill
// its labels before they show it. Its components are child QObjects named as
// the translator knows them ("DetailsFrm" is the window's own name).

#include "Components.h"
#include "FormProperties.h"

#include <QDialog>
#include <QPoint>
#include <QRect>

class TImage;
class TJvHTLabel;
class TLabel;
class TNotebook;
class TPanel;
class TShadowLabel;

class TDetailsFrm : public QDialog {
    Q_OBJECT
    TW_FORM_PROPERTIES
public:
    explicit TDetailsFrm(QWidget* owner);
    ~TDetailsFrm() override;

    TPanel* JvPanel1 = nullptr;
    TNotebook* Notebook1 = nullptr;  // page 0 "Vorgabe", page 1 "FriendlyIcon"
    TImage* Image1 = nullptr;
    TShadowLabel* LMDLabel1 = nullptr;  // the computer's name
    TShadowLabel* LMDLabel2 = nullptr;  // title line
    TJvHTLabel* DetailsLabel = nullptr; // the four values
    TImage* Image2 = nullptr;
    TLabel* Label1 = nullptr;  // the four titles
    TLabel* Label2 = nullptr;  // "Schließen"

    // Runs when the dialog is opened (its first showing), before it is
    // placed; not when it comes back from being minimised.
    void FormShow(QObject* Sender);
    void JvPanel1MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Label2Click(QObject* Sender);

    static constexpr int DesignClientWidth = 350;
    static constexpr int DesignClientHeight = 381;
    // DetailsLabel may be this wide before the dialog grows with it.
    static constexpr int DetailsLabelRoom = 155;
    // The border around JvPanel1, in the desktop colour.
    static constexpr int PanelBorderWidth = 1;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect PanelBounds() const;  // the form less its border
    void PlaceAtMainWindowCentre();

    // FormShow and the centring have run: the dialog is open.
    bool m_opened = false;
    // A move by hand, where the window system does not move the window for us.
    bool m_dragging = false;
    QPoint m_dragOffset;
};
