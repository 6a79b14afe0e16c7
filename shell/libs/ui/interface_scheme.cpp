#include "interface_scheme.h"

#include "embedded_files.h"

#include "core/content_security_policy.h"
#include "core/interface_files.h"
#include "core/mime_types.h"
#include "core/start_page.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <iostream>

namespace quillmere {

namespace {
const QByteArray schemeName = QByteArrayLiteral("quillmere");
const QString hostName = QStringLiteral("app");
} // namespace

QUrl interfaceStartUrl()
{
    QUrl url;
    url.setScheme(QString::fromLatin1(schemeName));
    url.setHost(hostName);
    url.setPath(QStringLiteral("/"));
    return url;
}

bool isInterfaceOrigin(const QUrl &url)
{
    return url.scheme() == QString::fromLatin1(schemeName) && url.host() == hostName && url.port() == -1;
}

void registerInterfaceScheme()
{
    QWebEngineUrlScheme scheme(schemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure: localStorage, clipboard and a secure context; CORS-enabled: the page may fetch from the service.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

InterfaceSchemeHandler::InterfaceSchemeHandler(std::optional<std::string> startService, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), startService_(std::move(startService))
{}

void InterfaceSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (!isInterfaceOrigin(url)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (job->requestMethod() != QByteArrayLiteral("GET")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const std::string path = url.path().toStdString();
    const std::string name = interfaceFileFor(path, [](std::string_view p) { return findEmbeddedFile(p) != nullptr; });
    const EmbeddedFile *file = findEmbeddedFile(name);
    // A missing file and a failed decompression both end up as an empty optional and share the
    // failure below.
    std::optional<std::string> content = file ? decompress(*file) : std::nullopt;
    if (!content) {
        std::cerr << "Cannot serve " << name << " from the embedded interface files" << std::endl;
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // Only the start page is altered. The policy is applied last, to the text that already names
    // the service.
    if (name == "index.html") {
        if (startService_) *content = withStartService(*content, *startService_);
        *content = withContentSecurityPolicy(*content, contentSecurityPolicy());
    }

    // The job owns the buffer, because the engine reads it after this function has returned and it
    // must live as long as the job.
    auto *buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromStdString(*content));
    job->reply(QByteArray::fromStdString(mimeTypeFor(name)), buffer);
}

} // namespace quillmere
