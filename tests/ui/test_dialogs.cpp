// The program's notice boxes as the user sees them: one OK button, plain
// text, and the screen-centred box in the middle of the screen; under a test
// no box waits.
#include "Application.h"
#include "Dialogs.h"
#include "NoWaitingBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

// A zero-delay timer finds the active modal box, records its title, icon, buttons, text format,
// centre and parent, then accepts it so the blocking show call returns.
TEST(Dialogs, ScreenCentredBoxHasOneOkButtonPlainTextAndSitsInTheMiddle)
{
    RealBoxes realBoxes;
    struct Seen {
        bool Found = false;
        QString Title;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        int Buttons = 0;
        QString ButtonText;
        Qt::TextFormat Format = Qt::AutoText;
        QPoint Centre;
        bool HasParent = true;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // When no modal box is found, Found stays false and the assertion below fails.
        if (!box)
            return;
        seen.Found = true;
        seen.Title = box->windowTitle();
        seen.Icon = box->icon();
        seen.Buttons = int(box->buttons().size());
        seen.ButtonText = box->buttons().value(0) ? box->buttons().value(0)->text() : QString();
        seen.Format = box->textFormat();
        seen.Centre = box->frameGeometry().center();
        seen.HasParent = box->parentWidget() != nullptr;
        box->accept();
    });
    // The owner is made the active window first, so a box centred on it could not pass the
    // screen-centre check.
    QWidget owner;  // an active window the box must not centre on
    owner.setGeometry(0, 0, 100, 100);
    owner.show();
    QApplication::setActiveWindow(&owner);
    ASSERT_EQ(QApplication::activeWindow(), &owner);
    ShowScreenCentredMessageBox(QStringLiteral("Information"), QStringLiteral("<b>not markup</b>"),
                                QMessageBox::Information);

    ASSERT_TRUE(seen.Found);
    EXPECT_EQ(seen.Title, QStringLiteral("Information"));
    EXPECT_EQ(seen.Icon, QMessageBox::Information);
    EXPECT_EQ(seen.Buttons, 1);
    EXPECT_EQ(seen.ButtonText.remove(QLatin1Char('&')), QStringLiteral("OK"));
    EXPECT_EQ(seen.Format, Qt::PlainText);
    EXPECT_FALSE(seen.HasParent);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The frame centre may differ from the available screen centre by up to 4 pixels of Manhattan
    // distance.
    EXPECT_LE((seen.Centre - screenCentre).manhattanLength(), 4);
}

// Each box fails the test with its caption and text, and returns at once.
TEST(Dialogs, UnderATestEveryBoxFailsTheTestInsteadOfWaiting)
{
    // One box kind: what names it for the trace, show opens the box, and failure is the text the
    // recorded failure must contain.
    struct Case {
        const char* what;
        std::function<void()> show;
        const char* failure;
    };
    const std::vector<Case> cases{
        {"notice",
         [] { ShowMessageBox(QStringLiteral("Informationen zu"), QStringLiteral("Logdatei fehlt"), QMessageBox::Warning); },
         "\"Informationen zu\": Logdatei fehlt"},
        {"screen-centred notice",
         [] {
             ShowScreenCentredMessageBox(QStringLiteral("Information"), QStringLiteral("Tarnwick läuft schon"),
                                         QMessageBox::Information);
         },
         "\"Information\": Tarnwick läuft schon"},
        {"error box", [] { ShowException(Exception("History cannot be written")); },
         "\"Tarnwick\": History cannot be written."},
    };
    // A box that opens all the same is counted and closed.
    int opened = 0;
    QTimer closer;
    // Every 20 ms the timer closes and counts any modal widget, so a box that does open ends the
    // wait and makes the final count fail instead of hanging.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ++opened;
            box->close();
        }
    });
    closer.start(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Passes only if show() records exactly one non-fatal failure whose message contains
        // c.failure. The error box text carries its added full stop.
        EXPECT_NONFATAL_FAILURE(c.show(), c.failure);
    }
    EXPECT_EQ(opened, 0);
}
