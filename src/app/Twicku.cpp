// TTarnwick: page switches, activation and show events, hiding to the tray
// and showing again, closing, and the two start-up timers.

#include "Twicku.h"

#include "CheckIPsHost.h"

#include "Application.h"
#include "FormStorage.h"
#include "ExplorerBar.h"
#include "ExtCtrls.h"
#include "ListView.h"
#include "Notebook.h"
#include "StdCtrls.h"
#include "TrayIcon.h"

#include <QCloseEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QWindowStateChangeEvent>

TTarnwick* Tarnwick = nullptr;

namespace {
// How often a window hidden in the tray looks whether the tray is still there.
constexpr int kTrayWatchMs = 1000;
}

// ---------------------------------------------------------------- application events

TApplicationEvents::TApplicationEvents(QWidget* watched, const QString& name)
    : QObject(watched)
{
    setObjectName(name);
    watched->installEventFilter(this);
}

bool TApplicationEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        auto* window = static_cast<QWidget*>(watched);
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if (window->isMinimized() && !(change->oldState() & Qt::WindowMinimized)) {
            // Hiding a window from inside its own state change confuses some
            // window managers: let the minimise finish first.
            QTimer::singleShot(0, this, [this, window] {
                if (OnMinimize && window->isMinimized())  // not restored meanwhile
                    FireGuarded(OnMinimize, this);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- window

TTarnwick::TTarnwick(QWidget* parent)
    : QWidget(parent)
{
    // Reachable while it is built: the components' own code may look for it.
    Tarnwick = this;
    CreateComponents();
}

TTarnwick::~TTarnwick()
{
    // A window destroyed without an orderly close still must not leave its
    // worker running against a window that is gone.
    StopWorker();
    // After Terminate() every save was tried once already.
    if (JvFormStorage1 && !m_terminated) {
        try {
            GuardEvent([this] { JvFormStorage1->FormDestroy(); });
        } catch (...) {
            // Nothing may leave a destructor; the storage reports its own failures.
        }
    }
    if (Tarnwick == this)
        Tarnwick = nullptr;
}

bool TTarnwick::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        GuardEvent([this] { FormActivate(); });
    return QWidget::event(event);
}

void TTarnwick::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system (a de-iconify);
    // only a change of the window's own visibility counts as showing it.
    if (event->spontaneous())
        return;
    GuardEvent([this] {
        if (JvFormStorage1)
            JvFormStorage1->FormShow();  // restores, then runs OnFormShow
        else
            FormShow();
    });
    // Not every desktop activates a window that appears: the logo must not
    // wait for a click.
    ShowFirstPage();
}

void TTarnwick::FormShow()
{
    // Nothing of its own: the settings storage restores placement and settings
    // from its own hook on the show event.
}

void TTarnwick::closeEvent(QCloseEvent* event)
{
    QStringList failures;
    const bool canClose = RunCloseQuery(true, failures);
    // All of the close's failures in one box, each on a line of its own.
    if (!failures.isEmpty())
        ShowException(Exception(failures.join(QLatin1Char('\n'))));
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    m_trayGeometry = QRect();  // closed, not in the tray
    // Closing the window ends the program, also when it was hidden in the tray
    // (a hidden window's close is not the "last window closed"). exit(), not
    // quit(): a Quit event is the session's end (TerminationWatch). Only a
    // running loop is ended; outside one there is nothing to end.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

// ---------------------------------------------------------------- anchors

void TTarnwick::AddAnchor(QWidget* control, bool right, bool bottom, bool keepTop, QSize designParent)
{
    if (!designParent.isValid())
        designParent = QSize(TarnwickClientWidth, TarnwickClientHeight);
    m_anchors.push_back({control, control->geometry(), designParent, right, bottom, keepTop});
    QWidget* parent = control->parentWidget();
    if (parent && parent != this)
        parent->installEventFilter(this);
}

void TTarnwick::ApplyAnchors(const QWidget* parent)
{
    for (const Anchor& a : m_anchors) {
        if (!a.Control || a.Control->parentWidget() != parent)
            continue;
        const int dw = parent->width() - a.DesignParent.width();
        const int dh = parent->height() - a.DesignParent.height();
        QRect r = a.Bounds;
        if (a.Right)
            r.setWidth(std::max(0, r.width() + dw));
        if (!a.KeepTop)
            r.moveTop(r.top() + dh);
        else if (a.Bottom)
            r.setHeight(std::max(0, r.height() + dh));
        a.Control->setGeometry(r);
    }
}

bool TTarnwick::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched->isWidgetType())
        ApplyAnchors(static_cast<QWidget*>(watched));
    return QWidget::eventFilter(watched, event);
}

void TTarnwick::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ApplyAnchors(this);
    // Docked left: the explorer bar takes the full height.
    if (LMDExplorerBar1)
        LMDExplorerBar1->setGeometry(0, 0, LMDExplorerBar1->width(), height());
}

// ---------------------------------------------------------------- pages

void TTarnwick::ShowPage(int index)
{
    m_pageChosen = true;
    LMDNoteBook1->SetPageIndex(index);
    Notebook1->SetPageIndex(index);
}

void TTarnwick::ShowFirstPage()
{
    // The window is made on the logo; the user meets the connected computers
    // first, and after that the page is the user's choice.
    if (!m_pageChosen)
        ShowPage(0);
}

void TTarnwick::LMDExplorerBarStorage1Sections0Items0Click(QObject*)
{
    ShowPage(0);
}

// LMDExplorerBarStorage1Sections0Items1Click, the friendly page: TwickuMarking.cpp

void TTarnwick::LMDExplorerBarStorage1Sections1Items0Click(QObject*)
{
    ShowPage(2);
}

void TTarnwick::LMDExplorerBarStorage1Sections1Items1Click(QObject*)
{
    ShowPage(3);
}

void TTarnwick::LMDExplorerBarStorage1Sections2Items0Click(QObject*)
{
    ShowPage(4);
}

void TTarnwick::LMDExplorerBarStorage1Sections2Items2Click(QObject*)
{
    ShowPage(5);
}

// ---------------------------------------------------------------- tray

void TTarnwick::ApplicationEvents1Minimize(QObject*)
{
    // Without a notification area there is no way back from the tray: the
    // window stays on the taskbar, minimised.
    if (!TTrayIcon::TrayAvailable()) {
        if (!isMinimized())
            setWindowState(windowState() | Qt::WindowMinimized);
        return;
    }
    if (!isVisible())
        return;
    // Here the window is the application window: hiding it takes its taskbar
    // entry away. A window that is not minimised already is only hidden:
    // asking the window manager to iconify a window that is unmapped right
    // after leaves it in a state from which the next show does not map it.
    // The tray icon stays and the scan goes on.
    m_trayGeometry = geometry();
    const bool iconified = isMinimized();
    hide();
    if (iconified) {
        // The window manager iconified it (the minimise button). Its X
        // window would keep that state: un-minimising it while hidden maps
        // it behind Qt's back, and showing it minimised maps it iconic,
        // which reads as a new minimise. A native window made anew at the
        // next show starts in the normal state.
        destroy();
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    WatchTrayWhileHidden();
}

void TTarnwick::WatchTrayWhileHidden()
{
    // A notification area that goes away (its panel ends) would take the
    // only way back with it: the window then returns to the taskbar,
    // minimised.
    if (!m_trayWatch) {
        m_trayWatch = new QTimer(this);
        m_trayWatch->setInterval(kTrayWatchMs);
        connect(m_trayWatch, &QTimer::timeout, this, [this] {
            if (!m_trayGeometry.isValid() || isVisible()) {
                m_trayWatch->stop();  // shown again, or closed
                return;
            }
            if (TTrayIcon::TrayAvailable())
                return;
            m_trayWatch->stop();
            setGeometry(m_trayGeometry);
            m_trayGeometry = QRect();
            showMinimized();
        });
    }
    m_trayWatch->start();
}

void TTarnwick::Tarnwickanzeigen1Click(QObject*)
{
    // Running this twice (the tray's double-click does) is the same as once:
    // every step leaves the window shown, restored and in front.
    if (!isVisible() && m_trayGeometry.isValid()) {
        // Back at the place it had when it went into the tray.
        setGeometry(m_trayGeometry);
    }
    m_trayGeometry = QRect();
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TTarnwick::Beenden1Click(QObject*)
{
    close();
}

// ---------------------------------------------------------------- timers

void TTarnwick::ListViewIconTimerTimer(QObject*)
{
    CompListView->SetViewStyle(TListView::vsIcon);
    ListViewIconTimer->SetEnabled(false);
}

void TTarnwick::StartupMinTimerTimer(QObject*)
{
    StartupMinTimer->SetEnabled(false);
    ApplicationEvents1Minimize(StartupMinTimer);
}
