#pragma once
// The gallery: every registered scene rendered offscreen at pixel ratio 2 into
// <scene>-light.png and <scene>-dark.png, so anyone can look at the components and windows in
// both schemes. A scene is one function in a file of its own under scenes/:
//
//     GALLERY_SCENE("pills")
//     {
//         return new StatusPill("Готово", StatusPill::Tone::Ok);
//     }
//
// The function is called once per scheme, after that scheme is applied; the widget it returns
// is laid out, shown offscreen, rendered and deleted. Objects that are not widgets (a library, a
// setup) can be given to `context.keep` so they live until the render is done.

#include <QBoxLayout>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

class QThreadPool;

namespace Gallery {

struct Context {
    // A private folder for libraries and files a scene makes.
    QString folder;
    // Parent of the objects a scene keeps for its render.
    QObject *keep = nullptr;
    // Whether the scene is being made for the dark scheme.
    bool dark = false;
    // Run once the widget is shown and laid out (a pointer moved, a bar opened, playback
    // started); events are then handled for `settle` milliseconds, so that what moves arrives.
    std::function<void()> afterShow{};
    int settle = 0;
};

using Make = std::function<QWidget *(Context &context)>;

bool add(const char *name, Make make);

// The one widget of a scene that has keyboard focus when it is rendered carries this property.
inline constexpr char focusProperty[] = "galleryFocus";

// A plain panel in the window colour with `margin` around the children added to its layout.
QWidget *panel(int margin = 24);

// The recorder's words for a start the disk refused in a recordings folder on a long path.
QString refusedFolderError();

// Keeps every thread of `pool` busy until `keep` goes: work a scene's widgets hand to it waits
// behind, so that the picture shows what stands while that work is under way.
void holdPool(QThreadPool *pool, QObject *keep);

} // namespace Gallery

#define GALLERY_CONCAT_(a, b) a##b
#define GALLERY_CONCAT(a, b) GALLERY_CONCAT_(a, b)
// The names are numbered per compiled unit (__COUNTER__), since a unity build compiles several
// scene files as one.
#define GALLERY_SCENE(name) GALLERY_SCENE_AT(name, __COUNTER__)
#define GALLERY_SCENE_AT(name, n)                                                                        \
    static QWidget *GALLERY_CONCAT(gallerySceneMake, n)(Gallery::Context & context);                      \
    static const bool GALLERY_CONCAT(gallerySceneAdded, n) =                                             \
        Gallery::add(name, &GALLERY_CONCAT(gallerySceneMake, n));                                        \
    static QWidget *GALLERY_CONCAT(gallerySceneMake, n)([[maybe_unused]] Gallery::Context & context)
