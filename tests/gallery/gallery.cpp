// talvoren-gallery: renders every scene to PNG files in light and dark.
//   talvoren-gallery [--scene NAME] [output folder]     (default: ./gallery)
//   talvoren-gallery --cat-listening-frames FOLDER      frames of the listening-cat movie
#include "gallery.h"

#include "catlistening.h"
#include "services/reducemotion.h"
#include "testenv.h"
#include "ui/assets.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLayout>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QSemaphore>
#include <QThreadPool>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace Gallery {

namespace {

QMap<QString, Make> &scenes()
{
    // Built on first use, so add() works from a static initialiser in another file whatever order
    // those run in. QMap keeps its keys sorted, so main() draws the scenes in name order.
    static QMap<QString, Make> map;
    return map;
}

// Lays the widget out, shows it offscreen and draws it at pixel ratio 2.
QImage render(QWidget *widget, const Context &context)
{
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    QApplication::setActiveWindow(widget);
    // Showing a window can give some child the focus. It is cleared first, so a focus ring appears
    // only where a scene asked for it through focusProperty; if several children carry the
    // property, the last one found ends up with the focus.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    for (QWidget *child : widget->findChildren<QWidget *>())
        if (child->property(focusProperty).toBool())
            child->setFocus(Qt::TabFocusReason);
    // Events handled in one pass can change size hints, so the measuring is repeated to let nested
    // layouts settle before drawing.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        widget->adjustSize();
        // Wrapped texts need the height that goes with the width.
        if (QLayout *layout = widget->layout(); layout && layout->hasHeightForWidth())
            widget->resize(widget->width(), qMax(widget->height(), layout->totalHeightForWidth(widget->width())));
    }
    // This runs after layout, when the widget has its size. The do-while handles events at least
    // once even with a settle of 0, and otherwise keeps going for that many milliseconds.
    if (context.afterShow) {
        context.afterShow();
        QElapsedTimer settling;
        settling.start();
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        while (settling.elapsed() < context.settle);
    }
    // A 300 by 200 widget gives a 600 by 400 image. The ratio must be set before rendering so that
    // painting still uses widget coordinates.
    QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Color::sheet().current());
    // DrawWindowBackground is left out, so a widget that does not fill its own background shows
    // the sheet colour from above.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

// A second scene under the same name replaces the first. The constant result lets a call
// initialise a static variable.
bool add(const char *name, Make make)
{
    scenes().insert(QString::fromUtf8(name), std::move(make));
    return true;
}

// The panel has no parent, so the caller owns it; the layout belongs to the panel.
QWidget *panel(int margin)
{
    auto *widget = new QWidget;
    widget->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(16);
    return widget;
}

QString refusedFolderError()
{
    return QStringLiteral("Не начать запись в папке /media/maria/Samsung_T7_Shield/Рабочие_созвоны_отдела_платформы/"
                          "Talvoren/Записи: файл или папка защищены от изменений");
}

// Occupies the pool's threads until `keep` is destroyed, so work queued later waits. One release
// is enough: each task takes the single permit and hands it on to the next. The lambdas share
// ownership of the gate, which therefore outlives this call.
void holdPool(QThreadPool *pool, QObject *keep)
{
    auto gate = std::make_shared<QSemaphore>();
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool->start([gate] {
            gate->acquire();
            gate->release();
        });
    QObject::connect(keep, &QObject::destroyed, [gate] { gate->release(); });
}

} // namespace Gallery

int main(int argc, char *argv[])
{
    // Qt reads the platform when QApplication is constructed, so this must come first. A non-empty
    // value from the environment wins.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    TempHome home;
    Assets::init();
    QStringList args = app.arguments().mid(1);

    if (args.value(0) == QLatin1String("--cat-listening-frames")) {
        const QString folder = args.value(1);
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            std::fprintf(stderr, "talvoren-gallery: give a folder for the frames\n");
            return 2;
        }
        const int frames = CatListening::writeFrames(folder);
        std::printf("%d frames in %s\n", frames, qPrintable(QDir(folder).absolutePath()));
        return frames > 0 ? 0 : 1;
    }

    QString only;
    if (args.value(0) == QLatin1String("--scene")) {
        only = args.value(1);
        // Drops the option and its name, so the folder, if given, is again argument 0.
        args = args.mid(2);
    }
    if (args.value(0).startsWith(QLatin1Char('-'))) {
        // An option it does not know is never taken for the folder to write into.
        std::fprintf(stderr, "usage: talvoren-gallery [--scene NAME] [FOLDER]\n"
                             "       talvoren-gallery --cat-listening-frames FOLDER\n");
        return args.value(0) == QLatin1String("--help") ? 0 : 2;
    }
    const QString out = QDir(args.value(0, QStringLiteral("gallery"))).absolutePath();
    QDir().mkpath(out);

    // Frozen motion: every picture shows its state, not a moment of an animation.
    ReduceMotion::install(std::make_shared<FixedReduceMotion>(false));
    int written = 0;
    for (auto it = Gallery::scenes().cbegin(); it != Gallery::scenes().cend(); ++it) {
        if (!only.isEmpty() && it.key() != only)
            continue;
        // The scene is built afresh for each theme, after the theme is applied, so colours read
        // during construction are right too.
        for (const bool dark : {false, true}) {
            Theme::apply(dark ? Appearance::Dark : Appearance::Light);
            QTemporaryDir folder;
            // Locals are destroyed in reverse order: the widget goes first, then `keep`, which
            // releases a pool held by holdPool(), and the folder last.
            QObject keep;
            Gallery::Context context{folder.path(), &keep, dark};
            std::unique_ptr<QWidget> widget(it.value()(context));
            if (!widget)
                continue;
            const QString file = QStringLiteral("%1/%2-%3.png").arg(out, it.key(), dark ? "dark" : "light");
            if (!Gallery::render(widget.get(), context).save(file)) {
                std::fprintf(stderr, "talvoren-gallery: cannot write %s\n", qPrintable(file));
                return 1;
            }
            ++written;
        }
    }
    std::printf("%d pictures in %s\n", written, qPrintable(out));
    // A --scene name that matches nothing writes no picture and so exits with 1.
    return written > 0 ? 0 : 1;
}
