#pragma once
// Takes the place of the user's viewer in tests: records the addresses that
// QDesktopServices::openUrl would open (QDesktopServices::setUrlHandler).
#include <QList>
#include <QObject>
#include <QUrl>

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;

public slots:
    void Open(const QUrl& url) { Urls << url; }
};
