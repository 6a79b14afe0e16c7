#pragma once

#include <QObject>
#include <QSet>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace quillmere {

// Saves every download of the profile in the user's download folder under a name no other file has there, and
// prints a line when it ends.
class DownloadSaver final : public QObject {
    Q_OBJECT
public:
    explicit DownloadSaver(QWebEngineProfile *profile, QObject *parent = nullptr);

private:
    void save(QWebEngineDownloadRequest *download);

    QSet<QString> pending_; // paths promised to downloads still running
};

} // namespace quillmere
