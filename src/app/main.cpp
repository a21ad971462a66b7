#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QLabel label(QStringLiteral("Tarnwick"));
    label.show();
    return app.exec();
}
