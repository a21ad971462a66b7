// The details dialog's description (names, bounds, fonts, fixed captions) and
// its three handlers.

#include "Detailsu.h"

#include "Twicku.h"
#include "TwickuPictures.h"

#include "Fonts.h"
#include "HTLabel.h"
#include "Notebook.h"
#include "StdCtrls.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace
{

// The desktop colour the panel's border takes. Linux desktops publish none,
// so it is the classic default of the desktop the dialog was designed on.
const QColor kDesktopColour(58, 110, 165);

// Metric-compatible stand-in, as in the main window: "Arial" resolves to
// Liberation Sans, and the form's "MS Sans Serif" 8 pt takes Arial at the
// same pixel height.
QFont ArialFont(int pixelHeight, bool bold = false, bool underline = false)
{
    return PixelFont(QStringLiteral("Arial"), pixelHeight, bold, underline);
}

void SetTextColour(QWidget* control, const QColor& colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    control->setPalette(palette);
}

const char* const kTitles = "IP Adresse......................................\r\n"
                            "\r\n"
                            "Antwortzeit....................................\r\n"
                            "\r\n"
                            "MAC Adresse................................\r\n"
                            "\r\n"
                            "Als befreundet gekennzeichnet.....";

// The stored values: a row of placeholders that draw nothing.
const char* const kValuesTemplate = "<IP><BR><BR><RTT><BR><BR><MAC><BR><BR><FRIENDLY>";

} // namespace

TDetailsFrm::TDetailsFrm(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("DetailsFrm"));
    setWindowTitle(QStringLiteral("DetailsFrm"));
    setFont(ArialFont(11));
    setModal(true);
    resize(DesignClientWidth, DesignClientHeight);

    // The background. Its one-pixel border is the form's own colour showing
    // around it, so that the components inside are clipped within the
    // border, as they are by a border outside a panel's client area.
    {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, kDesktopColour);
        setPalette(palette);
    }
    JvPanel1 = new TPanel(this, QStringLiteral("JvPanel1"));
    {
        QPalette palette = JvPanel1->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Base));
        JvPanel1->setPalette(palette);
    }
    JvPanel1->setGeometry(PanelBounds());
    JvPanel1->installEventFilter(this);

    Notebook1 = new TNotebook(JvPanel1, QStringLiteral("Notebook1"));
    Notebook1->setGeometry(16, 16, 121, 129);
    TNotebookPage* plain = Notebook1->AddPage(QString(), QStringLiteral("Vorgabe"));
    TNotebookPage* friendly = Notebook1->AddPage(QString(), QStringLiteral("FriendlyIcon"));
    Image1 = new TImage(plain, QStringLiteral("Image1"));
    Image1->setGeometry(8, 16, 96, 96);
    Image1->SetPicture(TwickuPictures::Render(QStringLiteral("details-computer"), 96));
    Image2 = new TImage(friendly, QStringLiteral("Image2"));
    Image2->setGeometry(8, 16, 96, 96);
    Image2->SetPicture(TwickuPictures::Render(QStringLiteral("details-friendly"), 96));
    Notebook1->SetPageIndex(0);

    LMDLabel1 = new TShadowLabel(JvPanel1, QStringLiteral("LMDLabel1"));
    LMDLabel1->setGeometry(152, 64, 193, 65);
    LMDLabel1->setFont(ArialFont(24, true));
    SetTextColour(LMDLabel1, QColor(0, 112, 164));
    LMDLabel1->SetShadowDepth(2);
    LMDLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LMDLabel1->SetWordWrap(true);
    LMDLabel1->SetEndEllipsis(true);
    LMDLabel1->SetCaption(QStringLiteral("CompName"));

    LMDLabel2 = new TShadowLabel(JvPanel1, QStringLiteral("LMDLabel2"));
    LMDLabel2->setGeometry(24, 168, 167, 18);
    LMDLabel2->setFont(ArialFont(12, true));
    LMDLabel2->SetAutoSize(true);
    LMDLabel2->SetCaption(QStringLiteral("Informationen zu CompName"));

    Label1 = new TLabel(JvPanel1, QStringLiteral("Label1"));
    Label1->setGeometry(24, 210, 167, 98);
    Label1->setFont(ArialFont(11));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->SetCaption(QString::fromLatin1(kTitles));

    DetailsLabel = new TJvHTLabel(JvPanel1, QStringLiteral("DetailsLabel"));
    DetailsLabel->move(192, 211);
    DetailsLabel->setFont(ArialFont(11));
    DetailsLabel->SetCaption(QString::fromLatin1(kValuesTemplate));

    Label2 = new TLabel(JvPanel1, QStringLiteral("Label2"));
    Label2->setGeometry(152, 344, 48, 14);
    Label2->setFont(ArialFont(11, false, true));
    SetTextColour(Label2, Qt::blue);
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->SetCaption(QStringLiteral("Schließen"));
    Label2->OnClick = [this](QObject* sender) { Label2Click(sender); };
}

TDetailsFrm::~TDetailsFrm() = default;

void TDetailsFrm::FormShow(QObject*)
{
    if (Tarnwick)
        Tarnwick->ApplyLanguage();
    // The values may be wider than their room: the dialog grows by the excess.
    const int width = DetailsLabel->width();
    if (width > DetailsLabelRoom)
        resize(BoundedFormSize(QSize(this->width() + width - DetailsLabelRoom, height())));
}

void TDetailsFrm::JvPanel1MouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    if (Button != Qt::LeftButton)
        return;
    // Wayland lets no program place its window: there the compositor moves
    // it, as it would by its title bar. On X11 the window manager's move
    // started that way misplaces the window under some managers, so there,
    // as everywhere else, the dialog follows the mouse itself until the
    // button is released.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        if (QWindow* window = windowHandle(); window && window->startSystemMove())
            return;
    }
    m_dragging = true;
    // The grabbed point within the borderless dialog, whose place on the
    // screen is its top-left corner.
    m_dragOffset = JvPanel1->mapTo(this, QPoint(X, Y));
}

void TDetailsFrm::Label2Click(QObject*)
{
    reject();
}

void TDetailsFrm::showEvent(QShowEvent* event)
{
    // Only when the dialog is opened (it is made anew for every opening).
    // Coming back from being minimised shows it again: it keeps where the
    // user moved it, the language and the width it already has.
    if (!m_opened) {
        m_opened = true;
        GuardEvent([this] { FormShow(this); });
        PlaceAtMainWindowCentre();
    }
    QDialog::showEvent(event);
}

void TDetailsFrm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    JvPanel1->setGeometry(PanelBounds());
}

bool TDetailsFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != JvPanel1)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // A press that a label, picture or the notebook passed on is theirs.
        if (JvPanel1->childAt(at))
            return false;
        GuardEvent([&] { JvPanel1MouseDown(JvPanel1, mouse->button(), mouse->modifiers(), at.x(), at.y()); });
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

QRect TDetailsFrm::PanelBounds() const
{
    return rect().adjusted(PanelBorderWidth, PanelBorderWidth, -PanelBorderWidth, -PanelBorderWidth);
}

void TDetailsFrm::PlaceAtMainWindowCentre()
{
    QRect around;
    if (Tarnwick && Tarnwick->isVisible())
        around = Tarnwick->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        around = screen->availableGeometry();
    else
        return;
    move(around.x() + (around.width() - width()) / 2, around.y() + (around.height() - height()) / 2);
}
