// The language switch: the chosen translation file applied to every open
// window, and the explorer bar's captions taken from ExpBarStrings.
#include "Twicku.h"

#include "AppInfo.h"
#include "ExplorerBar.h"
#include "RichEdit.h"
#include "StdCtrls.h"
#include "Translator.h"

namespace {

// Line of ExpBarStrings -> section and item of the explorer bar (item -1:
// the section's own caption). Line 8 belongs to the hidden item.
struct ExplorerBarLine {
    int Line;
    int Section;
    int Item;
};
constexpr ExplorerBarLine kExplorerBarLines[] = {
    {0, 0, -1}, {1, 0, 0}, {2, 0, 1}, {3, 1, -1}, {4, 1, 0}, {5, 1, 1}, {6, 2, -1}, {7, 2, 0}, {9, 2, 2},
};
// The line of the history page's item.
constexpr int kHistoryLine = 7;

} // namespace

void TTarnwick::ApplyLanguage()
{
    // The choice is kept aside while the file runs: whatever the file does
    // to the box's lines, selection or Tag, the user's choice comes back.
    const int index = ComboLanguage->ItemIndex();
    ComboLanguage->SetTag(index);

    QString file;
    if (index == 0)
        file = ProgramFolder() + QStringLiteral("german.xml");
    else if (index == 1)
        file = ProgramFolder() + QStringLiteral("english.xml");
    if (!file.isEmpty())
        JvTranslator1->TranslateScreen(file);

    ComboLanguage->SetItemIndex(index);

    for (const ExplorerBarLine& entry : kExplorerBarLines) {
        if (entry.Line >= ExpBarStrings->Count())
            continue;  // a shortened list leaves that caption as it is
        TExplorerBarSection* section = LMDExplorerBar1->Section(entry.Section);
        if (!section)
            continue;
        const QString caption = ExpBarStrings->Line(entry.Line);
        if (entry.Item < 0) {
            section->SetCaption(caption);
        } else if (TExplorerBarItem* item = section->Item(entry.Item)) {
            item->SetCaption(caption);
        }
    }
    // Screen readers name the history view as the bar names its page.
    if (kHistoryLine < ExpBarStrings->Count())
        RtfHistory->setAccessibleName(ExpBarStrings->Line(kHistoryLine));
}

void TTarnwick::ComboLanguageChange(QObject*)
{
    ApplyLanguage();
}
