#pragma once
// TTarnwick: the main window. Its components are public members named as the
// rest of the program knows them (CompListView, Whitelist, CkbNotInform, ...);
// every one is also a child QObject of that name, so the translator and the
// settings storage find it with FindComponent. TwickuLayout.cpp holds the
// window's description (names, bounds, captions, defaults) in one place.

#include "Color.h"
#include "Components.h"
#include "FormProperties.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CheckIPs;
class Exception;
class CheckIPsHost;
class QCloseEvent;
class QDateTime;
class QTimer;
class Ticmp;
class TBevel;
class TCheckBox;
class TComboBox;
class TExplorerBar;
class TJvAppRegistryStorage;
class TJvFormStorage;
class TGroupBox;
class TImage;
class TImageList;
class TJvTranslator;
class TJvRichEdit;
class TLabel;
class TListBox;
class TListView;
class TMenuItem;
class TNotebook;
class TNotebookPage;
class TPanel;
class TPopupMenu;
class TProgressBar;
class TShadowLabel;
class TSpinEdit;
class TStrHolder;
class TTimer;
class TTrayIcon;
class TUlmgardLogFile;

// The application's minimise event, as the window sees it: fires OnMinimize
// (queued, after the window system has finished minimising) whenever the
// watched window becomes minimised.
class TApplicationEvents : public QObject {
    Q_OBJECT
public:
    TApplicationEvents(QWidget* watched, const QString& name);

    TNotifyEvent OnMinimize;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TTarnwick : public QWidget {
    Q_OBJECT
    TW_FORM_PROPERTIES
public:
    explicit TTarnwick(QWidget* parent = nullptr);
    ~TTarnwick() override;

    // --- Components (owned by the window) ---

    // Navigation, header and body.
    TExplorerBar* LMDExplorerBar1 = nullptr;
    TImageList* ImageListExBar = nullptr;
    TStrHolder* ExpBarStrings = nullptr;
    TJvTranslator* JvTranslator1 = nullptr;
    TNotebook* Notebook1 = nullptr;     // header: title and subtitle of the page
    TBevel* Bevel1 = nullptr;
    TNotebook* LMDNoteBook1 = nullptr;  // body
    TProgressBar* ProgressBar1 = nullptr;
    std::vector<TNotebookPage*> HeaderPages;  // the six pages of Notebook1
    TNotebookPage* LMDNoteBookPage1 = nullptr;
    TNotebookPage* LMDNoteBookPage2 = nullptr;
    TNotebookPage* LMDNoteBookPage3 = nullptr;
    TNotebookPage* LMDNoteBookPage4 = nullptr;
    TNotebookPage* LMDNoteBookPage5 = nullptr;
    TNotebookPage* LMDNoteBookPage6 = nullptr;
    TNotebookPage* LMDNoteBookPage7 = nullptr;  // the message labels, never shown

    // Header titles and subtitles, as pairs per page.
    TShadowLabel* LMDLabel1 = nullptr;
    TShadowLabel* LMDLabel2 = nullptr;
    TShadowLabel* LMDLabel3 = nullptr;
    TShadowLabel* LMDLabel4 = nullptr;
    TShadowLabel* LMDLabel7 = nullptr;
    TShadowLabel* LMDLabel8 = nullptr;
    TShadowLabel* LMDLabel9 = nullptr;
    TShadowLabel* LMDLabel10 = nullptr;
    TShadowLabel* LMDLabel15 = nullptr;
    TShadowLabel* LMDLabel16 = nullptr;
    TShadowLabel* LMDLabel13 = nullptr;
    TShadowLabel* LMDLabel14 = nullptr;

    // Page 0 and 1: the two lists and the hidden whitelist.
    TImageList* ImageList1 = nullptr;
    TListView* CompListView = nullptr;
    TListView* WhitelistListView = nullptr;
    TPanel* Panel1 = nullptr;
    TListBox* Whitelist = nullptr;

    // Page 2: settings.
    TGroupBox* GroupBox1 = nullptr;
    TCheckBox* CkbWinStart = nullptr;
    TGroupBox* GroupBox5 = nullptr;
    TCheckBox* CkbNotInform = nullptr;
    TGroupBox* GroupBox2 = nullptr;
    TComboBox* ComboLanguage = nullptr;

    // Page 3: advanced settings.
    TGroupBox* GroupBox3 = nullptr;
    TLabel* Label1 = nullptr;
    TShadowLabel* LMDLabel5 = nullptr;  // segment prefix before IPStart
    TSpinEdit* IPStart = nullptr;
    TLabel* Label2 = nullptr;
    TShadowLabel* LMDLabel6 = nullptr;  // segment prefix before IPEnd
    TSpinEdit* IPEnd = nullptr;
    TGroupBox* GroupBox4 = nullptr;
    TLabel* Label3 = nullptr;
    TSpinEdit* CSPingTimeout = nullptr;
    TLabel* Label4 = nullptr;

    // Page 4: history.
    TJvRichEdit* RtfHistory = nullptr;

    // Page 5: about.
    TShadowLabel* LMDLabel11 = nullptr;
    TImage* Image1 = nullptr;
    TShadowLabel* LMDLabel12 = nullptr;
    TLabel* LMDSimpleLabel1 = nullptr;

    // Page 6: message labels; code reads their captions when it uses them.
    TLabel* BaloonHintCaption = nullptr;
    TLabel* BaloonHint = nullptr;
    TLabel* BaloonRemoveHintCaption = nullptr;
    TLabel* RTTUnknown = nullptr;
    TLabel* LabelNo = nullptr;
    TLabel* LabelYes = nullptr;
    TLabel* LabelInfo = nullptr;
    TLabel* MsgAlreadyFriendly = nullptr;
    TLabel* HisStartup = nullptr;
    TLabel* HisShutdown = nullptr;
    TLabel* HisNewUnknown = nullptr;
    TLabel* HisNewFriendly = nullptr;
    TLabel* BaloonRemoveHint = nullptr;
    TLabel* LogErrMsg = nullptr;
    // A file the close could not save; why: the reasons below, or this one.
    TLabel* MsgFileUnsaved = nullptr;
    TLabel* MsgNoWritePermission = nullptr;
    TLabel* MsgForeignLink = nullptr;  // a link the save does not follow
    TLabel* MsgFileUnread = nullptr;  // a data file that could not be read at start-up
    // Why it could not be read.
    TLabel* MsgIsFolder = nullptr;
    TLabel* MsgIsPipe = nullptr;
    TLabel* MsgIsSocket = nullptr;
    TLabel* MsgIsCharDevice = nullptr;
    TLabel* MsgIsBlockDevice = nullptr;
    TLabel* MsgIsSpecialFile = nullptr;
    TLabel* MsgFileTooLarge = nullptr;
    TLabel* MsgReadInPart = nullptr;
    TLabel* MsgListTooLong = nullptr;
    TLabel* MsgNoReadPermission = nullptr;

    // Menus.
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* Details1 = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* Alsbekanntkennzeichnen1 = nullptr;
    TMenuItem* ZurWhitelisthinzufgen1 = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* AlleComputeralsbekanntkennzeichnen1 = nullptr;
    TPopupMenu* PopupFriendly = nullptr;
    TMenuItem* DetailsFriendly = nullptr;
    TMenuItem* N3 = nullptr;
    TMenuItem* ComputervonListeEntfernen1 = nullptr;
    TMenuItem* AllevonListeentfernen1 = nullptr;
    TPopupMenu* RtfHistoryPopup = nullptr;
    TMenuItem* Allesmarkieren1 = nullptr;
    TMenuItem* Kopieren1 = nullptr;
    TMenuItem* N4 = nullptr;
    TMenuItem* Verlauflschen1 = nullptr;
    TPopupMenu* TrayPopup = nullptr;
    TMenuItem* Tarnwickanzeigen1 = nullptr;
    TMenuItem* Beenden1 = nullptr;

    // Tray, timers, application events, probe and log.
    TTrayIcon* CoolTrayIcon1 = nullptr;
    TTimer* ListViewIconTimer = nullptr;
    TTimer* StartupMinTimer = nullptr;
    TApplicationEvents* ApplicationEvents1 = nullptr;
    Ticmp* CheckRespondTime = nullptr;
    TUlmgardLogFile* LogFile = nullptr;

    // Settings and placement storage; attached after construction. While
    // attached, the window's show, close and destroy run through its
    // handlers, which call FormShow and FormCloseQuery in turn.
    TJvFormStorage* JvFormStorage1 = nullptr;
    TJvAppRegistryStorage* JvAppRegistryStorage1 = nullptr;

    // The scan worker; created by FormCreate, destroyed by FormCloseQuery.
    CheckIPs* Worker = nullptr;
    // Destroys the worker, if any, serving its hand-offs until it has ended.
    void StopWorker();
    // The program is asked to end (SIGTERM, the session's end): the close
    // query and the settings save run once; a failure is reported on
    // standard error (and in the log while logging is on) instead of a box,
    // the old files stay, and the window goes. Returns the exit status: 0,
    // or 1 after a failure.
    int Terminate();
    // The start-with-the-session box: writes or deletes the start-up entry.
    void CkbWinStartClick(QObject* Sender);
    // The start-up switches: only the first argument, compared exactly;
    // "-min" hides the window in the tray shortly after start, else "-log"
    // switches the diagnostic log on.
    void ReadCommandLine(const QStringList& arguments);

    // --- Window events (bodies of FormCreate, FormCloseQuery and WriteLog
    // live in TwickuLife.cpp) ---
    void FormCreate();
    void FormCloseQuery(bool& CanClose);
    void FormActivate();
    void FormShow();

    // --- Explorer bar: show a page ---
    void LMDExplorerBarStorage1Sections0Items0Click(QObject* Sender);
    void LMDExplorerBarStorage1Sections0Items1Click(QObject* Sender);
    void LMDExplorerBarStorage1Sections1Items0Click(QObject* Sender);
    void LMDExplorerBarStorage1Sections1Items1Click(QObject* Sender);
    void LMDExplorerBarStorage1Sections2Items0Click(QObject* Sender);
    void LMDExplorerBarStorage1Sections2Items2Click(QObject* Sender);

    // --- Tray and timers ---
    void ApplicationEvents1Minimize(QObject* Sender);
    void Tarnwickanzeigen1Click(QObject* Sender);
    void Beenden1Click(QObject* Sender);
    void ListViewIconTimerTimer(QObject* Sender);
    void StartupMinTimerTimer(QObject* Sender);

    // --- Arrivals, departures and history (main thread; the worker calls
    // them inside its hand-offs) ---
    void AddConnectedComputer(const QString& name, const QString& address);
    void ShowNewComputerBalloon(const QString& name, const QString& address);
    void RemoveConnectedComputer(const QString& address);
    void AddHistoryEntry(const QString& kind, const QString& name);
    // One history line of the program's own: the time stamp in bold black,
    // then `text` in `color`. AppendHistoryStamp writes the stamp alone.
    void AddHistoryLine(TColor color, const QString& text);
    void AppendHistoryStamp();
    void Allesmarkieren1Click(QObject* Sender);
    void Kopieren1Click(QObject* Sender);
    void Verlauflschen1Click(QObject* Sender);

    // The display name of a friendly address: the caption of the friendly
    // row that holds it; `fallback` when no row does (the two stores out of
    // step).
    QString FriendlyDisplayName(const QString& address, const QString& fallback) const;
    // Shows a balloon at the tray icon: information icon, 10 seconds.
    void ShowBalloon(const QString& title, const QString& text);

    // "yyyy.mm.dd hh:nn:ss" of `when`, with the locale's time separator.
    static QString HistoryStamp(const QDateTime& when);

    // --- Language ---
    void ApplyLanguage();
    void ComboLanguageChange(QObject* Sender);

    // --- Details ---
    // Open the details dialog of the selected row of CompListView or of
    // WhitelistListView; without a selected row they do nothing.
    void Details1Click(QObject* Sender);
    void DetailsFriendlyClick(QObject* Sender);
    // The hardware address of an IPv4 address as "00:1A:2B:3C:4D:5E", or the
    // caption of RTTUnknown when none is found. Only an address confirmed
    // since `openedAt` counts (the dialog's opening, whose echo may have made
    // the kernel resolve it). Blocks for the lookup of the PC's own address
    // and the ARP request.
    QString GetMacAddress(const QString& Address,
                          std::chrono::steady_clock::time_point openedAt = std::chrono::steady_clock::now());
    // The network calls behind the details. Tests replace them so that
    // nothing is sent; an empty member makes the real call.
    struct TDetailsNetwork {
        // The echo through CheckRespondTime: its round trip in ms, or none.
        std::function<std::optional<std::uint32_t>(const QString& address)> RespondTime;
        // The PC's own address (the ARP request's source).
        std::function<QString()> OwnAddress;
        // The ARP request, as platform::SendARP.
        std::function<std::uint32_t(std::uint32_t destination, std::uint32_t source, void* mac,
                                    std::uint32_t* length)>
            SendARP;
    };
    TDetailsNetwork DetailsNetwork;

    // --- Friendly list: marking and removing ---
    // The two list menus: which items are enabled when they open.
    void PopupMenu1Popup(QObject* Sender);
    void PopupFriendlyPopup(QObject* Sender);
    // The connected list's menu. Being friendly is a line of Whitelist; the
    // friendly list keeps the display names beside it.
    void Alsbekanntkennzeichnen1Click(QObject* Sender);
    void ZurWhitelisthinzufgen1Click(QObject* Sender);
    void AlleComputeralsbekanntkennzeichnen1Click(QObject* Sender);
    // The friendly list's menu.
    void ComputervonListeEntfernen1Click(QObject* Sender);
    void AllevonListeentfernen1Click(QObject* Sender);
    // (The friendly page's own steps: LMDExplorerBarStorage1Sections0Items1Click.)

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateComponents();  // TwickuLayout.cpp
    void ShowPage(int index);
    // The connected computers, header and body, unless a page was shown already.
    void ShowFirstPage();
    void WriteLog(const QString& Source, const QString& Category, const QString& Msg);
    void ShowDetails(TListView* list, bool fromFriendlyList);

    // Anchored controls follow their parent's client area as it is resized.
    struct Anchor {
        QPointer<QWidget> Control;
        QRect Bounds;        // as designed
        QSize DesignParent;  // the parent's designed client size
        bool Right;          // right edge follows the parent's right edge
        bool Bottom;         // bottom edge follows the parent's bottom edge
        bool KeepTop;        // false: the control moves with the bottom edge
    };
    // `designParent` defaults to the window's designed client size.
    void AddAnchor(QWidget* control, bool right, bool bottom, bool keepTop = true, QSize designParent = {});
    void ApplyAnchors(const QWidget* parent);
    std::vector<Anchor> m_anchors;
    void ReportTerminationFailure(const QString& message);
    // Why a file could not be read (or, `saving`, saved), in the chosen
    // language where the failure says what it was; the failure's own words
    // otherwise.
    QString FileFaultText(const Exception& e, bool saving = false) const;
    // The close query through the settings storage: every file saved
    // whatever became of the one before, the settings too. A close that
    // `mayRefuse` is refused after a failure: the window and its worker go
    // on, and the "Shutdown" entry is taken back. Returns whether the
    // window may close; `failures` gets each failure's text, in the chosen
    // language where the failure says what it was.
    bool RunCloseQuery(bool mayRefuse, QStringList& failures);
    // Saves one file, a failure going into m_closeFailures.
    void TrySave(const QString& path, const std::function<void()>& save);
    void NoteSaveFailure(const QString& path, const Exception& e);
    QString SettingsFileName() const;
    // Data files whose start-up load failed: the close leaves them as they are.
    bool m_whitelistUnread = false;
    bool m_historyUnread = false;
    // While a close query runs: whether it may be refused, and what failed.
    bool m_closeMayBeRefused = true;
    QStringList m_closeFailures;
    // Ended by Terminate(): every save was tried once already.
    bool m_terminated = false;
    // A page was shown since the window was made: the first activation or
    // showing no longer moves the body off the logo.
    bool m_pageChosen = false;
    // Where the window was when it went into the tray; invalid while it is
    // not in the tray.
    QRect m_trayGeometry;
    void WatchTrayWhileHidden();
    QTimer* m_trayWatch = nullptr;
    std::unique_ptr<CheckIPsHost> m_scanHost;  // the worker's view of this window
};

// The one main window; set before the window is built.
extern TTarnwick* Tarnwick;

// The client size the window is designed for.
inline constexpr int TarnwickClientWidth = 705;
inline constexpr int TarnwickClientHeight = 358;
