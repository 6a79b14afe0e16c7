// Loaded into the measured program with LD_PRELOAD, so the client and the baseline are timed the same way and the
// client carries no benchmark code. When the QApplication exists it watches the first QWebEngineView: the first
// paint of the view's render widget after its page finished loading is the first paint of that page (or the end
// of the load itself, for a page that was already painted and does not change then). It prints, on standard
// error, "paint-probe first-paint <ms since the epoch>".
//
// With PAINT_PROBE_FILLED_INPUT set to a CSS selector, it also prints "paint-probe window-first-paint <ms>" at the
// view's very first paint (loaded or not), asks the page every 10 ms for that input from then on, and prints
// "paint-probe filled <ms since the epoch>" once the input is shown, enabled and holds a value (the login form
// filled with the start address).

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>

namespace {

class PaintProbe final : public QObject {
public:
    PaintProbe() { qApp->installEventFilter(this); }

private:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!view_) {
            // The first view, once constructed (it is polished before it shows and before its page has loaded).
            if (event->type() != QEvent::Polish && event->type() != QEvent::Show) return false;
            if (auto *view = qobject_cast<QWebEngineView *>(watched)) {
                view_ = view;
                connect(view->page(), &QWebEnginePage::loadFinished, this, [this] { onLoadFinished(); });
            }
            return false;
        }
        if (event->type() == QEvent::Paint && watched != view_.data() &&
            view_->isAncestorOf(qobject_cast<QWidget *>(watched))) {
            if (!windowPainted_) onWindowFirstPaint();
            if (loadedAt_ >= 0)
                report(QDateTime::currentMSecsSinceEpoch());
            else
                paintedBeforeLoad_ = true;
        }
        return false;
    }

    void onLoadFinished()
    {
        if (loadedAt_ >= 0) return;
        loadedAt_ = QDateTime::currentMSecsSinceEpoch();
        // A page that was painted while loading and does not change when the load ends (a blank page) gets no
        // further paint: it was on screen when it finished loading.
        if (paintedBeforeLoad_) QTimer::singleShot(1000, this, [this] { report(loadedAt_); });
    }

    void report(qint64 at)
    {
        if (reported_) return;
        reported_ = true;
        std::fprintf(stderr, "paint-probe first-paint %lld\n", static_cast<long long>(at));
        std::fflush(stderr);
    }

    void onWindowFirstPaint()
    {
        windowPainted_ = true;
        const QString selector = qEnvironmentVariable("PAINT_PROBE_FILLED_INPUT");
        if (selector.isEmpty()) return;
        std::fprintf(stderr, "paint-probe window-first-paint %lld\n",
                     static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stderr);
        askForFilledInput(selector);
    }

    void askForFilledInput(const QString &selector)
    {
        if (!view_) return;
        const QString script =
            QStringLiteral("(() => { const e = document.querySelector(%1); "
                           "return !!e && !e.disabled && e.offsetParent !== null && e.value !== ''; })()")
                .arg(QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact))
                         .mid(1)
                         .chopped(1));
        view_->page()->runJavaScript(script, [this, selector](const QVariant &filled) {
            if (filled.toBool()) {
                std::fprintf(stderr, "paint-probe filled %lld\n",
                             static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stderr);
                return;
            }
            QTimer::singleShot(10, this, [this, selector] { askForFilledInput(selector); });
        });
    }

    QPointer<QWebEngineView> view_;
    bool paintedBeforeLoad_ = false;
    qint64 loadedAt_ = -1;
    bool reported_ = false;
    bool windowPainted_ = false;
};

void startProbe()
{
    qunsetenv("LD_PRELOAD"); // the web engine's helper processes are not measured this way
    new PaintProbe;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
