#pragma once

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>
#include <string>

namespace quillmere {

// The interface layer's own origin, served from the files compiled into the executable: quillmere://app
QUrl interfaceStartUrl();
bool isInterfaceOrigin(const QUrl &url);

// Declares the scheme to the web engine; must run before the QApplication exists.
void registerInterfaceScheme();

// Answers every request of the origin from the embedded files: the named file, else the start page; the start
// page carries the content security policy.
class InterfaceSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // `startService`: the service address the client was started with, named in the start page (none: not given).
    explicit InterfaceSchemeHandler(std::optional<std::string> startService = std::nullopt, QObject *parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    std::optional<std::string> startService_;
};

} // namespace quillmere
