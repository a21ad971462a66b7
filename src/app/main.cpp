#include "AppInfo.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(kApplicationTitle);
    QLabel label(kApplicationTitle);
    label.show();
    return app.exec();
}
