/*
 * Captures pointer strokes into an owned list of Stroke objects, classifies each finished one,
 * edits the list with erase and smooth gestures, and lazily refits a sketch field and its contour
 * poly-line from the strokes' constraint points. BeginNewStroke, AddStrokeVertex and EndStroke
 * form the capture sequence. Every change to the list clears m_fieldCurrent and m_polyLineCurrent,
 * so the next GetCurrentSketchField or GetCurrentPolyLine rebuilds what it returns. m_valuePoints
 * is both the field's fit data and the contour's seeds. Each draw call wraps immediate-mode GL in
 * a pixel-space projection that it pushes and then pops.
 */
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "vrksketch/ArcLengthSampling.h"
#include "vrksketch/Stroke.h"

namespace vrksketch {

using Vector2f = Wml::Vector2<float>;

namespace {
// Cell resolution handed to the contour before every run.
constexpr unsigned int kContourResolution = 100;
}

StrokeFactory::StrokeFactory()
    : m_valuePoints(0.0f, 1.0f, -1.0f, 10.0f), m_contour(50)
{
}

StrokeFactory::~StrokeFactory()
{
    // ClearStrokes frees only the listed strokes; an unfinished stroke is not in the list, so it
    // is freed on its own.
    ClearStrokes();
    delete m_currentStroke;
}

void StrokeFactory::SetDrawingAreaSize(const unsigned int area[4])
{
    m_areaOrigin = Vector2f(float(area[0]), float(area[1]));
    m_areaSize = Vector2f(float(area[2]), float(area[3]));
    // The minimum vertex spacing is 0.25% of the larger viewport side: 800x600 gives 2 px, stored
    // squared as 4.
    const float spacing = 0.0025f * std::max(m_areaSize.X(), m_areaSize.Y());
    m_minSpacingSqr = spacing * spacing;
    m_contour.SetBounds(Wml::AxisAlignedBox2<float>(m_areaOrigin.X(), m_areaOrigin.X() + m_areaSize.X(),
                                                    m_areaOrigin.Y(), m_areaOrigin.Y() + m_areaSize.Y()));
}

void StrokeFactory::BeginNewStroke()
{
    // An unfinished stroke is ended first, so it is classified and kept (given two or more
    // vertices) instead of being thrown away.
    if (m_inStroke) EndStroke();
    delete m_currentStroke;
    m_currentStroke = new Stroke();
    m_inStroke = true;
}

void StrokeFactory::AddStrokeVertex(const Vector2f& p)
{
    if (!m_inStroke || !m_currentStroke) return;
    if (!std::isfinite(p.X()) || !std::isfinite(p.Y())) return;
    const Vector2f* last = m_currentStroke->GetLastVertex();
    // The first vertex is always kept. Later ones must be strictly farther than the spacing from
    // the last kept vertex, so with 2 px spacing a point 1.5 px away is dropped, yet slow motion
    // still adds a vertex once it has moved past 2 px.
    if (!last || (p - *last).SquaredLength() > m_minSpacingSqr) m_currentStroke->AppendVertex(p);
}

StrokeFactory::StrokeType StrokeFactory::EndStroke()
{
    // Both flags are cleared even when no stroke is in progress.
    m_fieldCurrent = false;
    m_polyLineCurrent = false;
    if (!m_inStroke) return NormalStroke;

    StrokeType type = InvalidStroke;
    Stroke* stroke = m_currentStroke;
    m_currentStroke = nullptr;
    m_inStroke = false;
    // A stroke of fewer than two vertices is freed and reported invalid. Any other stroke stays in
    // the list whatever its type; the gesture forms later remove it.
    if (stroke && stroke->GetNumVertices() >= 2) {
        m_strokes.push_back(stroke);
        type = ClassifyStroke(stroke);
    } else {
        delete stroke;
    }
    return type;
}

StrokeFactory::StrokeType StrokeFactory::ClassifyStroke(Stroke* stroke)
{
    if (!stroke) return NormalStroke;
    // The first test that passes wins, and a two-vertex stroke always passes the line test.
    if (stroke->IsLineStroke()) return LineStroke;
    if (stroke->IsSharpScribbleStroke()) return SharpScribbleStroke;
    if (stroke->IsMultipleLoopsStroke()) return MultipleLoopsStroke;
    return NormalStroke;
}

void StrokeFactory::RemoveLastStroke()
{
    if (m_strokes.empty()) return;
    delete m_strokes.back();
    m_strokes.pop_back();
    m_fieldCurrent = false;
    m_polyLineCurrent = false;
    // Removing the last stroke resets through ClearStrokes, so an empty list marks everything
    // current instead of refitting.
    if (m_strokes.empty()) ClearStrokes();
}

void StrokeFactory::ClearStrokes()
{
    for (Stroke* s : m_strokes) delete s;
    m_strokes.clear();
    m_currentPolyLine.Clear();
    m_fieldCurrent = true;
    m_polyLineCurrent = true;
}

void StrokeFactory::EraseStrokes(const Wml::Box2<float>& region)
{
    m_eraseBox = region;
    std::vector<Stroke*> pieces;
    // Erase leaves each original intact and appends its surviving pieces; ClearStrokes then frees
    // the originals, and the pieces become the new list.
    for (Stroke* s : m_strokes) s->Erase(region, pieces);
    ClearStrokes();
    m_strokes = std::move(pieces);
    // These must follow ClearStrokes, which sets both flags to true.
    m_fieldCurrent = false;
    m_polyLineCurrent = false;
}

void StrokeFactory::EraseStrokes(bool)
{
    if (m_strokes.empty()) return;
    // The gesture stroke is taken out of the list first so that it does not erase itself into
    // pieces.
    Stroke* gesture = m_strokes.back();
    m_strokes.pop_back();
    EraseStrokes(gesture->GetBoundingBox());
    delete gesture;
}

void StrokeFactory::SmoothStrokes(const Wml::Box2<float>& region)
{
    // Per Stroke.h, smoothing in the region rises by 0.1 up to 0.5, so the default 0.01 becomes
    // 0.11 after one gesture.
    for (Stroke* s : m_strokes) s->IncreaseSmoothingParam(region, 0.1f, 0.5f);
    m_fieldCurrent = false;
    m_polyLineCurrent = false;
}

void StrokeFactory::SmoothStrokes(bool)
{
    if (m_strokes.empty()) return;
    Stroke* gesture = m_strokes.back();
    m_strokes.pop_back();
    SmoothStrokes(gesture->GetBoundingBox());
    delete gesture;
}

void StrokeFactory::GetValuePoints(PointSet& points)
{
    std::size_t total = 0;
    double length = 0.0;
    for (const Stroke* s : m_strokes) {
        total += s->GetNumVertices();
        length += PolyLineLength(s->GetVertices(), false);
    }
    // When the total vertex count is within the cap, each stroke supplies its own vertices.
    if (total <= kMaxFitVertices) {
        for (Stroke* s : m_strokes) s->GetValuePoints(points);
        return;
    }
    // Long strokes: even samples along them, so the fit's size (cubic in the points) stays
    // bounded however long the strokes are. Each stroke keeps its two ends.
    const std::size_t budget = kMaxFitVertices > 2 * m_strokes.size() ? kMaxFitVertices - 2 * m_strokes.size() : 1;
    const double spacing = length / double(budget);
    std::vector<Vector2f> samples;
    std::vector<std::size_t> segment;
    for (const Stroke* s : m_strokes) {
        SampleByArcLength(s->GetVertices(), false, spacing, samples, segment);
        // A sample between two vertices keeps the larger of their smoothing values.
        const std::vector<float>& smoothing = s->GetSmoothing();
        std::vector<float> sampleSmoothing(samples.size());
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const std::size_t i = segment[k];
            // segment[k] is the vertex that starts the sample's segment; the min clamps a sample
            // lying on the last vertex.
            sampleSmoothing[k] = std::max(smoothing[i], smoothing[std::min(i + 1, smoothing.size() - 1)]);
        }
        // A temporary Stroke over the samples reuses Stroke::GetValuePoints and is destroyed at
        // the end of the statement.
        Stroke(samples, sampleSmoothing).GetValuePoints(points);
    }
}

bool StrokeFactory::RefitField()
{
    m_valuePoints.Clear();
    GetValuePoints(m_valuePoints);
    // With no points the field keeps its previous fit.
    if (m_valuePoints.GetPoints().empty()) return false;
    m_sketchField.GenerateSketchField(m_valuePoints, false, 0.0);
    return true;
}

SketchField& StrokeFactory::GetCurrentSketchField(double)
{
    if (!m_fieldCurrent) {
        // The result is ignored and the flag is set anyway, so an empty list does not refit on
        // every call.
        RefitField();
        m_fieldCurrent = true;
    }
    return m_sketchField;
}

PolyLine& StrokeFactory::GetCurrentPolyLine(double)
{
    if (!m_fieldCurrent || !m_polyLineCurrent) {
        // A current field reuses the points already in m_valuePoints; otherwise one refit refills
        // them, ready to serve as contour seeds.
        const bool havePoints = m_fieldCurrent ? !m_valuePoints.GetPoints().empty() : RefitField();
        // Without points the contour is not run, and the poly-line keeps its earlier content.
        if (havePoints) {
            m_contour.SetCellResolution(kContourResolution);
            m_contour.SetField(&m_sketchField);
            m_contour.SetSeedPoints(&m_valuePoints);
            m_contour.SetPolyLine(&m_currentPolyLine);
            m_contour.Run();
        }
        m_fieldCurrent = true;
        m_polyLineCurrent = true;
    }
    return m_currentPolyLine;
}

void StrokeFactory::BeginPixelProjection() const
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The projection starts at 0,0 rather than at m_areaOrigin, so coordinates are pixels from the
    // viewport's lower-left corner, y up.
    gluOrtho2D(0.0, m_areaSize.X(), 0.0, m_areaSize.Y());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void StrokeFactory::EndPixelProjection() const
{
    glMatrixMode(GL_PROJECTION);
    // Restores both matrices pushed by BeginPixelProjection and leaves the matrix mode at
    // modelview, so each Begin needs exactly one End.
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

namespace {
void DrawLineStrip(const std::vector<Vector2f>& vertices)
{
    glBegin(GL_LINE_STRIP);
    for (const Vector2f& v : vertices) glVertex2f(v.X(), v.Y());
    glEnd();
}
}  // namespace

void StrokeFactory::DrawStrokes()
{
    BeginPixelProjection();
    for (const Stroke* s : m_strokes) DrawLineStrip(s->GetVertices());
    EndPixelProjection();
}

void StrokeFactory::DrawCurrentStroke()
{
    if (!m_inStroke || !m_currentStroke) return;
    BeginPixelProjection();
    DrawLineStrip(m_currentStroke->GetVertices());
    EndPixelProjection();
}

void StrokeFactory::DrawStrokeNormals(float length)
{
    BeginPixelProjection();
    glBegin(GL_LINES);
    for (Stroke* s : m_strokes) {
        // Normals are regenerated on every draw; a stroke with fewer than two vertices gets none
        // and is skipped.
        s->GenerateNormals();
        if (!s->HasNormals()) continue;
        const std::vector<Vector2f>& v = s->GetVertices();
        const std::vector<Vector2f>& n = s->GetNormals();
        for (size_t i = 0; i < v.size(); ++i) {
            const Vector2f tip = v[i] + n[i] * length;
            glVertex2f(v[i].X(), v[i].Y());
            glVertex2f(tip.X(), tip.Y());
        }
    }
    glEnd();
    EndPixelProjection();
}

void StrokeFactory::DrawCurrentPolyLine()
{
    // This may refit the field and the contour before drawing.
    PolyLine& polyline = GetCurrentPolyLine();
    BeginPixelProjection();
    polyline.DrawGL();
    EndPixelProjection();
}

void StrokeFactory::DrawMinDistPoint(const Vector2f& p)
{
    if (!m_fieldCurrent) return;
    Vector2f closest = p;
    const float d = m_distanceTree.DistanceSqr(p, &closest, std::numeric_limits<float>::max());
    // A result still equal to the search limit means the tree found no point, so nothing is drawn.
    if (d == std::numeric_limits<float>::max()) return;
    BeginPixelProjection();
    glBegin(GL_LINES);
    glVertex2f(p.X(), p.Y());
    glVertex2f(closest.X(), closest.Y());
    glEnd();
    EndPixelProjection();
}

}  // namespace vrksketch
