#include "downloads.h"

#include "core/download_names.h"
#include "core/redaction.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <iostream>

namespace quillmere {

DownloadSaver::DownloadSaver(QWebEngineProfile *profile, QObject *parent) : QObject(parent)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &DownloadSaver::save);
}

void DownloadSaver::save(QWebEngineDownloadRequest *download)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Redacted once here, since both the early failure and the later state lines print it.
    const std::string address = redactAccessTokens(download->url().toDisplayString().toStdString());
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        std::cout << "Download failed: " << address << ": no download folder" << std::endl;
        // The state handler is not connected yet, so this cancellation prints no second line.
        download->cancel();
        return;
    }
    const QDir dir(folder);
    // A name counts as taken if the file exists or a running download holds it: a second
    // report.pdf started during the first is refused that name even with nothing on disk yet.
    const std::string name = uniqueFileName(download->downloadFileName().toStdString(), [&](const std::string &n) {
        const QString path = dir.filePath(QString::fromStdString(n));
        return QFileInfo::exists(path) || pending_.contains(path);
    });
    const QString path = dir.filePath(QString::fromStdString(name));
    pending_.insert(path);
    // Folder and name can be changed only until accept() is called.
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(QString::fromStdString(name));

    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
            [this, download, path, address](QWebEngineDownloadRequest::DownloadState state) {
                switch (state) {
                case QWebEngineDownloadRequest::DownloadCompleted:
                    std::cout << "Saved download to " << path.toStdString() << std::endl;
                    break;
                case QWebEngineDownloadRequest::DownloadInterrupted:
                    std::cout << "Download failed: " << address << ": "
                              << download->interruptReasonString().toStdString() << std::endl;
                    break;
                case QWebEngineDownloadRequest::DownloadCancelled:
                    std::cout << "Download failed: " << address << ": cancelled" << std::endl;
                    break;
                // Not an end state, so the path stays reserved.
                default:
                    return;
                }
                pending_.remove(path);
            });
    download->accept();
}

} // namespace quillmere
