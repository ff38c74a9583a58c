// The unit models of the handle shapes as GL display lists, compiled once per rendering
// context on first use and kept in a process-wide table keyed by the current context. A
// context's entry goes away when Qt destroys the context (lists of a context that no longer
// exists must never be called on a new one that happens to get the same address).
#pragma once

class QOpenGLContext;

namespace vrkui {

enum class UnitShape { Sphere, Circle, Chevron, Count };

class ShapeDisplayLists {
public:
    // The list of the shape in the current context, compiled when missing; 0 without a
    // current Qt context (the caller then draws the model directly).
    static unsigned Get(UnitShape shape);
    // Draws the unit model: through the list when there is one, otherwise immediately.
    static void Draw(UnitShape shape);
    // Frees the current context's lists (call with the context current, e.g. when a view
    // releases its GL objects). Harmless when the context has none.
    static void ReleaseCurrent();
    // Contexts that have lists now (for checks).
    static int ContextCount();
    static bool HasLists(const QOpenGLContext* context);

    // The unit models in immediate mode.
    static void DrawUnitSphere();
    static void DrawUnitCircle();
    static void DrawUnitChevron();

    static constexpr int kSphereSlices = 20;
    static constexpr int kSphereStacks = 20;
    static constexpr int kCircleSegments = 60;
};

}  // namespace vrkui
