// Captured 2D strokes and the factory that captures, classifies and edits them and builds the
// sketch field and its contour. Coordinates are drawing-area pixels, y up.
#pragma once
#include <vector>

#include "vrksketch/CurveBVTree.h"
#include "vrksketch/MarchingQuads.h"
#include "vrksketch/PointSet.h"
#include "vrksketch/PolyLine.h"
#include "wml/Box2.h"
#include "wml/Vector2.h"

namespace vrksketch {

class Stroke {
public:
    // Smoothing given to captured vertices and to cut points made by erasing.
    static constexpr float DefaultSmoothing = 0.01f;

    Stroke();
    // Smoothing values missing for some vertices get the default.
    Stroke(const std::vector<Wml::Vector2<float>>& vertices, const std::vector<float>& smoothing);
    virtual ~Stroke();

    void AppendVertex(const Wml::Vector2<float>& v);
    unsigned int GetNumVertices() const { return static_cast<unsigned int>(m_vertices.size()); }
    Wml::Vector2<float> GetVertex(unsigned int i) const { return m_vertices[i]; }
    const Wml::Vector2<float>* GetLastVertex() const { return m_vertices.empty() ? nullptr : &m_vertices.back(); }
    const std::vector<Wml::Vector2<float>>& GetVertices() const { return m_vertices; }
    const std::vector<Wml::Vector2<float>>& GetNormals() const { return m_normals; }
    const std::vector<float>& GetSmoothing() const { return m_smoothing; }

    bool HasNormals() const { return !m_normals.empty() && m_normals.size() == m_vertices.size(); }
    // Unit normals to the right of the drawing direction; nothing for fewer than two vertices.
    void GenerateNormals();
    void ClearNormals() { m_normals.clear(); }
    void FlipNormals();

    Wml::Box2<float> GetBoundingBox() const;

    // Vertices inside or on the region: smoothing raised by step up to maximum / lowered to minimum.
    void IncreaseSmoothingParam(const Wml::Box2<float>& region, float step, float maximum);
    void DecreaseSmoothingParam(const Wml::Box2<float>& region, float step, float minimum);

    // Appends to pieces new strokes (owned by the caller) made of what lies outside the region.
    // This stroke only loses its normals.
    void Erase(const Wml::Box2<float>& region, std::vector<Stroke*>& pieces);

    // Fewer vertices: spacing filter, then Douglas-Peucker with a cap on segment length.
    void Simplify();

    // Three constraint points per vertex: on the stroke, and offset along +/- the normal.
    void GetValuePoints(PointSet& points);

    // Classification tests.
    bool IsLineStroke() const;
    bool IsSharpScribbleStroke() const;
    bool IsMultipleLoopsStroke() const;
    bool IsLoopStroke() const;

private:
    std::vector<Wml::Vector2<float>> m_vertices;
    std::vector<Wml::Vector2<float>> m_normals;
    std::vector<float> m_smoothing;
};

class StrokeFactory {
public:
    enum StrokeType {
        NormalStroke = 0,
        InvalidStroke = 1,
        SharpScribbleStroke = 2,
        MultipleLoopsStroke = 3,
        LineStroke = 4,
    };

    StrokeFactory();
    ~StrokeFactory();
    StrokeFactory(const StrokeFactory&) = delete;
    StrokeFactory& operator=(const StrokeFactory&) = delete;

    // area = {x, y, width, height} of the viewport.
    void SetDrawingAreaSize(const unsigned int area[4]);

    void BeginNewStroke();
    void AddStrokeVertex(const Wml::Vector2<float>& p);
    void AddStrokeVertex(float x, float y) { AddStrokeVertex(Wml::Vector2<float>(x, y)); }
    StrokeType EndStroke();
    bool InStroke() const { return m_inStroke; }
    Stroke* GetCurrentStroke() const { return m_currentStroke; }

    StrokeType ClassifyStroke(Stroke* stroke);

    unsigned int GetNumStrokes() const { return static_cast<unsigned int>(m_strokes.size()); }
    Stroke* GetStroke(unsigned int i) const { return m_strokes[i]; }
    const std::vector<Stroke*>& GetStrokes() const { return m_strokes; }

    void RemoveLastStroke();
    void ClearStrokes();

    // The gesture forms (bool) use the last stroke's box as the region and delete that stroke;
    // they need at least one stroke in the list.
    void EraseStrokes(const Wml::Box2<float>& region);
    void EraseStrokes(bool gesture);
    void SmoothStrokes(const Wml::Box2<float>& region);
    void SmoothStrokes(bool gesture);

    // Refitted only when the strokes changed since the last request. Strokes of more vertices
    // than kMaxFitVertices in all are fitted through that many even samples along them.
    SketchField& GetCurrentSketchField(double unused = 0.0);
    PolyLine& GetCurrentPolyLine(double unused = 0.0);
    bool IsFieldCurrent() const { return m_fieldCurrent; }

    const Wml::Vector2<float>& GetDrawingAreaOrigin() const { return m_areaOrigin; }
    const Wml::Vector2<float>& GetDrawingAreaSize() const { return m_areaSize; }
    float GetMinVertexSpacingSqr() const { return m_minSpacingSqr; }
    const PointSet& GetCurrentValuePoints() const { return m_valuePoints; }
    const Wml::Box2<float>& GetEraseBox() const { return m_eraseBox; }
    CurveBVTree& GetDistanceTree() { return m_distanceTree; }

    // Immediate-mode drawing in drawing-area pixels; colour and line width are the caller's.
    void DrawStrokes();
    void DrawCurrentStroke();
    void DrawStrokeNormals(float length);
    void DrawCurrentPolyLine();
    void DrawMinDistPoint(const Wml::Vector2<float>& p);

protected:
    void GetValuePoints(PointSet& points);

private:
    // Refits the field from the strokes; false when they gave no points.
    bool RefitField();
    void BeginPixelProjection() const;
    void EndPixelProjection() const;

    Wml::Box2<float> m_eraseBox;
    std::vector<Stroke*> m_strokes;
    bool m_inStroke = false;
    Stroke* m_currentStroke = nullptr;
    Wml::Vector2<float> m_areaOrigin;
    Wml::Vector2<float> m_areaSize;
    float m_minSpacingSqr = 1.0f;
    PointSet m_valuePoints;
    SketchField m_sketchField;
    MarchingQuads m_contour;
    PolyLine m_currentPolyLine;
    CurveBVTree m_distanceTree;
    bool m_fieldCurrent = true;
    // The contour can lag the field when the field alone was requested.
    bool m_polyLineCurrent = true;
};

}  // namespace vrksketch
