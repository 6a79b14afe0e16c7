#pragma once

#include <QWebEnginePage>

class QWebChannel;

namespace quillmere {

// The main view's page. It stays on the shell's own origin, carries the web channel only while it shows that
// origin, and never shows a page it opens: such windows are turned into downloads. No address it prints carries
// an access token.
class InterfacePage final : public QWebEnginePage {
    Q_OBJECT
public:
    InterfacePage(QWebEngineProfile *profile, QWebChannel *channel, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    // Printed as Qt prints them, with access tokens in addresses redacted.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    QWebChannel *channel_;
};

} // namespace quillmere
