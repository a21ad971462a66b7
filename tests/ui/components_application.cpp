// The application object: an Exception that leaves an event handler is shown
// in the standard error box and the program goes on; once the program is
// asked to end, boxes write to standard error instead. A program of its own,
// since it needs TApplication as its one application object.
#include "Application.h"
#include "Dialogs.h"
#include "NoWaitingBoxes.h"
#include "StandardError.h"
#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

class FailingReceiver : public QObject {
public:
    int handled = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++handled;
            throw Exception("Cannot create file /opt/tarnwick/whitelist.dat");
        }
        return QObject::event(e);
    }
};

class FailingWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent*) override { throw Exception("History cannot be written"); }
};

TEST(Application, ExceptionLeavingAHandlerIsShownAndTheLoopGoesOn)
{
    QStringList captions;
    QStringList texts;
    SetShowExceptionHook([&](const QString& caption, const QString& text) {
        captions << caption;
        texts << text;
    });

    FailingReceiver receiver;
    bool later = false;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QTimer::singleShot(0, [&] { later = true; });
    QTimer::singleShot(20, qApp, &QCoreApplication::quit);
    qApp->exec();

    EXPECT_EQ(receiver.handled, 1);
    EXPECT_TRUE(later);  // the loop went on after the failure
    EXPECT_EQ(captions, QStringList({"Tarnwick"}));
    EXPECT_EQ(texts, QStringList({"Cannot create file /opt/tarnwick/whitelist.dat."}));

    // A window's own event handler, sent directly.
    FailingWindow window;
    window.show();
    EXPECT_FALSE(window.close());
    EXPECT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.last(), "History cannot be written.");
    SetShowExceptionHook({});
}

TEST(Application, TheStandardErrorBox)
{
    RealBoxes realBoxes;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = int(box->buttons().size());
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->button(QMessageBox::Ok)->click();
    });
    ShowException(Exception("Der Computer <b>x</b> fehlt"));
    EXPECT_EQ(caption, "Tarnwick");
    EXPECT_EQ(text, "Der Computer <b>x</b> fehlt.");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
}

TEST(Application, TheTitleIsKeptApartFromQtsDisplayName)
{
    // Qt's X11 backend appends a set display name to every window title:
    // the log writer's box would read "Informationen zu — Tarnwick".
    static_cast<TApplication*>(qApp)->SetTitle(QStringLiteral("Tarnwick"));
    EXPECT_EQ(ApplicationTitle(), "Tarnwick");
    ASSERT_NE(QCoreApplication::applicationName(), "Tarnwick");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

TEST(Application, UnattendedBoxesGoToStandardErrorAndWaitForNobody)
{
    // A box shown all the same would wait: record it and let it go.
    int boxesShown = 0;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ++boxesShown;
            box->close();
        }
    });
    guard.start(20);

    SetUnattended(true);
    const QString error = StandardErrorOf([] { ShowException(Exception("Could not write history.dat")); });
    const QString notice = StandardErrorOf(
        [] { ShowMessageBox(QStringLiteral("Informationen zu"), QStringLiteral("Logdatei fehlt"), QMessageBox::Warning); });
    SetUnattended(false);

    EXPECT_EQ(error, "Tarnwick: Could not write history.dat.\n");
    EXPECT_EQ(notice, "Informationen zu: Logdatei fehlt\n");
    EXPECT_EQ(boxesShown, 0);
}

} // namespace

int main(int argc, char** argv)
{
    TestSandbox sandbox;
    FailOnModalBoxes();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Tarnwick"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
