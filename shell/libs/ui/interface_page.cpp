#include "interface_page.h"

#include "core/redaction.h"
#include "interface_scheme.h"

#include <QFile>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <iostream>

namespace quillmere {

namespace {

std::string printable(const QUrl &url)
{
    return redactAccessTokens(url.toDisplayString().toStdString());
}

QString printable(const QString &text)
{
    return QString::fromStdString(redactAccessTokens(text.toStdString()));
}

// A window opened by the page (a download address): its first navigation becomes a download of the opener, and
// the window is never shown.
class DownloadOnlyPage final : public QWebEnginePage {
public:
    DownloadOnlyPage(QWebEngineProfile *profile, QWebEnginePage *opener)
        : QWebEnginePage(profile, opener), opener_(opener)
    {
        // A window that never navigates (window.open() without an address) is dropped after a while.
        QTimer::singleShot(30000, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame) return false;
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("blob"))
            opener_->download(url);
        else if (url != QUrl(QStringLiteral("about:blank")))
            std::cout << "Refused to open " << printable(url) << std::endl;
        deleteLater();
        return false;
    }

private:
    QWebEnginePage *opener_;
};

} // namespace

InterfacePage::InterfacePage(QWebEngineProfile *profile, QWebChannel *channel, QObject *parent)
    : QWebEnginePage(profile, parent), channel_(channel)
{
    // Qt's web channel client, injected before any page script runs: the page's own policy allows no script
    // that is not one of the embedded files, and injected scripts are not subject to it.
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (client.open(QIODevice::ReadOnly)) {
        QWebEngineScript script;
        script.setName(QStringLiteral("qwebchannel"));
        script.setSourceCode(QString::fromUtf8(client.readAll()));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        scripts().insert(script);
    } else {
        std::cerr << "Qt's web channel client is missing; the interface cannot reach the shell" << std::endl;
    }
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        QWebChannel *wanted = isInterfaceOrigin(url) ? channel_ : nullptr;
        if (webChannel() != wanted) setWebChannel(wanted);
    });
    setWebChannel(channel_);
}

bool InterfacePage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    if (!isMainFrame || isInterfaceOrigin(url)) return true;
    std::cout << "Refused navigation to " << printable(url) << std::endl;
    return false;
}

void InterfacePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                             int lineNumber, const QString &sourceID)
{
    // The engine reports failed loads with their address, and the download address carries the token.
    QWebEnginePage::javaScriptConsoleMessage(level, printable(message), lineNumber, printable(sourceID));
}

QWebEnginePage *InterfacePage::createWindow(WebWindowType)
{
    return new DownloadOnlyPage(profile(), this);
}

} // namespace quillmere
