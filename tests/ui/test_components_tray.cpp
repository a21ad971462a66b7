// The tray icon: balloons and double-click.
#include "Application.h"
#include "Menus.h"
#include "TrayIcon.h"

#include <gtest/gtest.h>

namespace {

// length is how many 'a's the text holds. max chooses the field: MaxBalloonTitle tests the title,
// any other value tests the text. expected is the length that is shown.
struct CutCase {
    const char* name;
    int length;
    int max;
    int expected;
};

class BalloonCut : public ::testing::TestWithParam<CutCase> {};

// The shown string must be a prefix of the input with the expected length. For example, 500
// letters in the title come out as their first 63.
TEST_P(BalloonCut, TitleAndTextAreCutToWhatTheNotificationAreaTakes)
{
    const CutCase& c = GetParam();
    TTrayIcon tray(nullptr, "CoolTrayIcon1");
    const QString long1 = QString(c.length, QChar(u'a'));
    if (c.max == TTrayIcon::MaxBalloonTitle)
        tray.ShowBalloonHint(long1, "text", bitInfo, 10);
    else
        tray.ShowBalloonHint("title", long1, bitInfo, 10);
    const QString shown = c.max == TTrayIcon::MaxBalloonTitle ? tray.LastBalloonTitle() : tray.LastBalloonText();
    EXPECT_EQ(shown.size(), c.expected);
    EXPECT_TRUE(long1.startsWith(shown));
}

INSTANTIATE_TEST_SUITE_P(Cases, BalloonCut,
                         ::testing::Values(CutCase{"EmptyTitle", 0, 63, 0}, CutCase{"Title63Kept", 63, 63, 63},
                                           CutCase{"Title64CutTo63", 64, 63, 63},
                                           CutCase{"Title500CutTo63", 500, 63, 63},
                                           CutCase{"Text255Kept", 255, 255, 255},
                                           CutCase{"Text256CutTo255", 256, 255, 255},
                                           CutCase{"Text1000CutTo255", 1000, 255, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

// The four UTF-8 bytes decode to one character, which takes two UTF-16 units, at positions 62 and
// 63. A limit of 63 would keep only the first unit, so CutText drops both and returns 62 letters.
// A limit of 64 keeps the whole pair.
TEST(Balloon, CutNeverSplitsASurrogatePair)
{
    // 62 letters, then a character outside the BMP across the limit.
    const QString title = QString(62, QChar(u'x')) + QString::fromUtf8("\xF0\x9F\x96\xA5") + "tail";
    EXPECT_EQ(TTrayIcon::CutText(title, 63), QString(62, QChar(u'x')));
    EXPECT_EQ(TTrayIcon::CutText(title, 64), title.left(64));
    // A limit of 0 gives an empty string, not an error.
    EXPECT_EQ(TTrayIcon::CutText("abc", 0), "");
}

// Each call raises BalloonCount and overwrites every Last value. The markup in the first text is
// stored just as it was passed.
TEST(Balloon, EachBalloonReplacesTheLastWithItsOwnValues)
{
    TTrayIcon tray(nullptr, "CoolTrayIcon1");
    tray.ShowBalloonHint("Tarnwick hat einen neuen Computer gefunden",
                         "Es wurde der neue Computer <b>A</b> in Ihrem Netzwerk gefunden", bitInfo, 10);
    tray.ShowBalloonHint("Ein Computer hat sich abgemeldet", "Der Computer B hat sich abgemeldet", bitInfo, 10);
    EXPECT_EQ(tray.BalloonCount(), 2);
    EXPECT_EQ(tray.LastBalloonTitle(), "Ein Computer hat sich abgemeldet");
    EXPECT_EQ(tray.LastBalloonText(), "Der Computer B hat sich abgemeldet");
    EXPECT_EQ(tray.LastBalloonIcon(), bitInfo);
    EXPECT_EQ(tray.LastBalloonSeconds(), 10);
}

// A hint set by name becomes the tooltip. A double click runs OnDblClick first and then the
// default item's OnClick, while a single click (Trigger) runs neither.
TEST(TrayIcon, HintMenuAndDoubleClick)
{
    TTrayIcon tray(nullptr, "CoolTrayIcon1");
    EXPECT_TRUE(SetPropertyByName(&tray, "hint", "Tarnwick"));
    EXPECT_EQ(tray.toolTip(), "Tarnwick");

    TPopupMenu menu(nullptr, "TrayPopup");
    TMenuItem* show = menu.Add("Tarnwickanzeigen1", "Tarnwick anzeigen");
    // If this non-default item ever ran, the test would fail, which shows that only the default
    // item is chosen.
    menu.Add("Beenden1", "Beenden")->OnClick = [](QObject*) { ADD_FAILURE() << "not the default item"; };
    show->SetDefault(true);
    tray.SetPopupMenu(&menu);
    EXPECT_EQ(tray.contextMenu(), &menu);

    QStringList calls;
    tray.OnDblClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &tray);
        calls << "dblclick";
    };
    show->OnClick = [&](QObject*) { calls << "default"; };
    emit tray.activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(calls, QStringList({"dblclick", "default"}));
    emit tray.activated(QSystemTrayIcon::Trigger);  // a single click does nothing
    EXPECT_EQ(calls.size(), 2);
}

// DblClick is called directly here, yet the exception is shown rather than thrown, and the default
// item still runs after it.
TEST(TrayIcon, DoubleClickHandlerExceptionIsShownAndTheDefaultItemStillRuns)
{
    QStringList shown;
    SetShowExceptionHook([&](const QString&, const QString& text) { shown << text; });
    TTrayIcon tray(nullptr, "CoolTrayIcon1");
    TPopupMenu menu(nullptr, "TrayPopup");
    TMenuItem* show = menu.Add("Tarnwickanzeigen1", "Tarnwick anzeigen");
    show->SetDefault(true);
    tray.SetPopupMenu(&menu);
    int defaults = 0;
    tray.OnDblClick = [](QObject*) { throw Exception("cannot show"); };
    show->OnClick = [&](QObject*) { ++defaults; };
    tray.DblClick();
    EXPECT_EQ(shown, QStringList({"cannot show."}));
    EXPECT_EQ(defaults, 1);
    // Cleared because the hook captures the local list shown.
    SetShowExceptionHook({});
}

} // namespace
