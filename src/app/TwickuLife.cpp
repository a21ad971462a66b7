// Start-up, shut-down and the window's log writer. Placeholder bodies until the program's start-up and shut-down are wired.
#include "Twicku.h"

#include "Notebook.h"

void TTarnwick::FormCreate() {}

void TTarnwick::FormCloseQuery(bool& CanClose)
{
    (void)CanClose;
}

void TTarnwick::FormActivate()
{
    // Each activation brings the body back to the connected computers; the
    // header is left as it is.
    LMDNoteBook1->SetPageIndex(1);
    LMDNoteBook1->SetPageIndex(0);
}

void TTarnwick::WriteLog(const QString& Source, const QString& Category, const QString& Msg)
{
    (void)Source;
    (void)Category;
    (void)Msg;
}
