#include "scene_graph.h"

#include "core/render_backend.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <iostream>
#include <optional>
#include <string>

namespace quillmere {

namespace {

// The GL_RENDERER of an OpenGL context made for the question, or nothing when none can be made current.
std::optional<std::string> openGlRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    std::string renderer = text ? text : "";
    context.doneCurrent();
    return renderer;
}

} // namespace

void selectSceneGraph()
{
    const QByteArray userChoice = qgetenv("QT_QUICK_BACKEND");
    if (!userChoice.isEmpty()) return;
    const std::optional<std::string> renderer = openGlRenderer();
    const std::optional<std::string_view> rendererView =
        renderer ? std::optional<std::string_view>(*renderer) : std::nullopt;
    if (chooseSceneGraph({}, rendererView) != SceneGraph::Software) return;
    // Read by Qt Quick when the view's scene graph starts; the web engine then composites in software as well.
    qputenv("QT_QUICK_BACKEND", "software");
    std::cerr << "OpenGL renders in software here (" << (renderer ? *renderer : std::string("none"))
              << "); drawing the window with the software renderer" << std::endl;
}

} // namespace quillmere
