// The baseline of the start-up benchmark: a bare QWebEngineView on a blank page, nothing else.
#include <QApplication>
#include <QWebEngineView>

#include <unistd.h>

int main(int argc, char *argv[])
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); // as the client does: Chromium's sandbox refuses root
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(1600, 900);
    view.setUrl(QUrl(QStringLiteral("about:blank")));
    view.showMaximized();
    return QApplication::exec();
}
