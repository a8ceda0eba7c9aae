#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace pemroy::test {

// Takes over opening addresses of one scheme for its lifetime, so a test sees what the
// program would open in the browser and nothing is launched.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    explicit UrlRecorder(QString scheme) : scheme_(std::move(scheme)) {
        QDesktopServices::setUrlHandler(scheme_, this, "open");
    }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(scheme_); }

    const QList<QUrl>& opened() const { return opened_; }

public slots:
    void open(const QUrl& url) { opened_.append(url); }

private:
    QString scheme_;
    QList<QUrl> opened_;
};

} // namespace pemroy::test
