// Output: the live vertices and triangles compacted into a mesh, or, for a mesh exported to
// before and untouched since, only what changed (new entries fill freed places, the last
// entries move into the places left, and the triangles of moved vertices are rewritten).
#include <algorithm>

#include "vrkimplicit/mesh/IMesh.h"
#include "vrkimplicit/mesh/TriangleMesh.h"
#include "vrkimplicit/mesh/VFTriangleMesh.h"
#include "vrkimplicit/polygonizer/SurfaceGrid.h"
#include "vrkimplicit/polygonizer/SurfaceGridStore.h"

namespace vrkimplicit {
namespace polygonizer {

void SurfaceGrid::Export(IMesh& mesh)
{
    // Incremental export applies only with keepCellTriangles, because DirtyTrianglesOf finds a
    // moved vertex's triangles through the per-cell triangle lists in the bricks.
    auto* vf = m_options.keepCellTriangles ? dynamic_cast<VFTriangleMesh*>(&mesh) : nullptr;
    // Changes are sent only to the same VFTriangleMesh exported to last, and only if its edit
    // stamp is unchanged since then; any other case rebuilds the whole output.
    if (vf && m_export.tracked && vf == m_export.mesh && vf->GetEditStamp() == m_export.stamp) {
        ExportChanges(*vf);
        return;
    }
    ExportAll(mesh);
    // Tracking restarts from this full export, so the hole and new-entry lists from before it are
    // dropped: ExportAll already wrote every live entry.
    m_export.tracked = vf != nullptr;
    m_export.mesh = vf;
    m_export.vertexHoles.clear();
    m_export.triangleHoles.clear();
    m_export.newVertices.clear();
    m_export.newTriangles.clear();
    if (!vf) return;
    m_export.stamp = vf->GetEditStamp();
    // Remember where everything went.
    m_export.outVertex.swap(m_export.remap);
    m_export.vertexAt.resize(m_vertices.live);
    for (std::uint32_t v = 0; v < m_vertices.positions.size(); ++v) {
        // Nonzero flags count as live here, the same test ExportAll numbers by, so vertexAt is the
        // exact inverse of outVertex over the live vertices.
        if (m_vertices.flags[v]) m_export.vertexAt[m_export.outVertex[v]] = v;
        else m_export.outVertex[v] = kNone;
    }
    m_export.outTriangle.assign(m_triangles.corners.size() / 3, kNone);
    m_export.triangleAt.resize(m_triangles.live);
    std::uint32_t out = 0;
    // Triangles are numbered in storage order skipping removed ones, matching the order ExportAll
    // wrote the faces in.
    for (std::uint32_t t = 0; t < m_export.outTriangle.size(); ++t) {
        if (m_triangles.corners[3 * std::size_t(t)] == kNone) continue;
        m_export.outTriangle[t] = out;
        m_export.triangleAt[out++] = t;
    }
}

namespace {

// After new entries took freed places: moves the last entries into the places still free, so
// the output stays dense. `at`: output place -> entry, `out`: entry -> output place.
void CloseHoles(std::vector<std::uint32_t>& holes, std::vector<std::uint32_t>& at, std::vector<std::uint32_t>& out,
                std::vector<std::uint32_t>& moved)
{
    moved.clear();
    if (holes.empty()) return;
    // Holes arrive in freeing order and are taken from the back by ExportChanges; sorting lets the
    // holes at or past the new size be skipped in one pass.
    std::sort(holes.begin(), holes.end());
    const std::size_t size = at.size(), newSize = size - holes.size();
    // high starts at the first hole at or past newSize; holes[0, high) are the places below
    // newSize that need filling.
    std::size_t low = 0, high = std::lower_bound(holes.begin(), holes.end(), std::uint32_t(newSize)) - holes.begin();
    // Each place in [newSize, size) is either a hole or an entry to move, and there are exactly as
    // many of the latter as there are holes below newSize. Example: size 6, holes {1, 4}: newSize
    // 4, place 4 is skipped as a hole, and the entry at place 5 moves to place 1.
    for (std::size_t p = newSize; p < size; ++p) {
        if (high < holes.size() && holes[high] == p) {
            ++high;
            continue;
        }
        const std::uint32_t place = holes[low++], entry = at[p];
        at[place] = entry;
        out[entry] = place;
        moved.push_back(entry);
    }
    // Only the output tail is cut; the caller must rewrite every moved entry at its new place.
    at.resize(newSize);
    holes.clear();
}

}  // namespace

void SurfaceGrid::DirtyTrianglesOf(const std::vector<std::uint32_t>& vertices)
{
    // The triangles using a vertex belong to the cells around its edge (or to its own cell).
    m_export.moveMarks.resize(m_vertices.positions.size());
    std::vector<Brick*> bricks;
    for (std::uint32_t v : vertices) {
        // The marks let each triangle be tested in constant time; they are cleared at the end so
        // moveMarks stays all zero between calls.
        m_export.moveMarks[v] = 1;
        const Cell home = Unkey(m_vertices.home[v]);
        // A cell-owned vertex's home is its own cell, so only that cell's brick can hold triangles
        // using it.
        if (m_vertices.flags[v] & kCellOwned) {
            bricks.push_back(BrickOf(home, false));
            continue;
        }
        // An edge vertex's home is the low corner of its edge; the four cells sharing that edge
        // have low corners shifted by 0 or -1 along the two other axes, q picking the four
        // combinations.
        const int axis = (m_vertices.flags[v] >> 4) & 3, u = (axis + 1) % 3, w = (axis + 2) % 3;
        for (int q = 0; q < 4; ++q) {
            int c[3] = {home.i, home.j, home.k};
            c[u] -= q & 1;
            c[w] -= q >> 1;
            bricks.push_back(BrickOf(Cell{c[0], c[1], c[2]}, false));
        }
    }
    std::sort(bricks.begin(), bricks.end());
    // Neighbouring cells often share a brick; duplicates would scan its triangle list again and
    // report the same triangles twice.
    bricks.erase(std::unique(bricks.begin(), bricks.end()), bricks.end());
    for (Brick* b : bricks) {
        // BrickOf without create yields no brick for a region never stored, which holds no
        // triangles.
        if (!b) continue;
        for (const Brick::CellTriangle& ct : b->triangles) {
            const std::uint32_t* tri = &m_triangles.corners[3 * std::size_t(ct.triangle)];
            if (m_export.moveMarks[tri[0]] | m_export.moveMarks[tri[1]] | m_export.moveMarks[tri[2]]) m_export.dirtyTriangles.push_back(ct.triangle);
        }
    }
    for (std::uint32_t v : vertices) m_export.moveMarks[v] = 0;
}

void SurfaceGrid::ExportChanges(VFTriangleMesh& mesh)
{
    // Entries added since the last export get kNone, marking them as not yet placed in the output.
    m_export.outVertex.resize(m_vertices.positions.size(), kNone);
    m_export.outTriangle.resize(m_triangles.corners.size() / 3, kNone);
    m_export.dirtyTriangles.clear();
    // Room for everything new; trimmed at the end.
    mesh.ResizeKeeping(static_cast<unsigned int>(m_export.vertexAt.size() + m_export.newVertices.size()),
                       static_cast<unsigned int>(m_export.triangleAt.size() + m_export.newTriangles.size()));
    VFTriangleMesh::Vertex* vertices = mesh.WritableVertices();
    VFTriangleMesh::Face* faces = mesh.WritableFaces();
    // Writes go straight into the mesh arrays at the entry's current output place, so outVertex
    // must be set before the call.
    auto writeVertex = [&](std::uint32_t v) {
        VFTriangleMesh::Vertex& out = vertices[m_export.outVertex[v]];
        out.position = m_vertices.positions[v];
        out.normal = m_vertices.normals[v];
        out.color = Wml::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    };
    auto writeFace = [&](std::uint32_t t) {
        const std::uint32_t* tri = &m_triangles.corners[3 * std::size_t(t)];
        faces[m_export.outTriangle[t]] = VFTriangleMesh::Face{{m_export.outVertex[tri[0]], m_export.outVertex[tri[1]], m_export.outVertex[tri[2]]}};
    };
    // New entries take the freed places first (an entry freed again since is skipped).
    for (std::uint32_t v : m_export.newVertices) {
        // The new-entry lists can name a vertex freed again since, or one already placed; both are
        // skipped.
        if (!(m_vertices.flags[v] & kLive) || m_export.outVertex[v] != kNone) continue;
        std::uint32_t place;
        if (!m_export.vertexHoles.empty()) {
            place = m_export.vertexHoles.back();
            m_export.vertexHoles.pop_back();
        } else {
            place = static_cast<std::uint32_t>(m_export.vertexAt.size());
            m_export.vertexAt.push_back(0);
        }
        m_export.vertexAt[place] = v;
        m_export.outVertex[v] = place;
        writeVertex(v);
    }
    // Places left over: the last vertices move into them (their triangles are rewritten below).
    CloseHoles(m_export.vertexHoles, m_export.vertexAt, m_export.outVertex, m_export.movedVertices);
    // Triangles of the moved vertices still hold their old places; they are found and rewritten
    // below.
    for (std::uint32_t v : m_export.movedVertices) writeVertex(v);
    for (std::uint32_t t : m_export.newTriangles) {
        // A triangle whose first corner is kNone was removed after being added.
        if (m_triangles.corners[3 * std::size_t(t)] == kNone || m_export.outTriangle[t] != kNone) continue;
        std::uint32_t place;
        if (!m_export.triangleHoles.empty()) {
            place = m_export.triangleHoles.back();
            m_export.triangleHoles.pop_back();
        } else {
            place = static_cast<std::uint32_t>(m_export.triangleAt.size());
            m_export.triangleAt.push_back(0);
        }
        m_export.triangleAt[place] = t;
        m_export.outTriangle[t] = place;
        writeFace(t);
    }
    m_export.newVertices.clear();
    m_export.newTriangles.clear();
    // This must run before the triangle CloseHoles, which clears movedVertices to reuse it as the
    // list of moved triangles.
    if (!m_export.movedVertices.empty()) DirtyTrianglesOf(m_export.movedVertices);
    std::vector<std::uint32_t>& movedTriangles = m_export.movedVertices;
    CloseHoles(m_export.triangleHoles, m_export.triangleAt, m_export.outTriangle, movedTriangles);
    m_export.dirtyTriangles.insert(m_export.dirtyTriangles.end(), movedTriangles.begin(), movedTriangles.end());
    // Dirty triangles are written after all triangle moves, so each face lands at its final place
    // with final vertex places; a triangle listed twice is simply written twice.
    for (std::uint32_t t : m_export.dirtyTriangles) writeFace(t);
    // The mesh was grown for the worst case above; here it is trimmed to the dense counts after
    // holes were closed.
    mesh.ResizeKeeping(static_cast<unsigned int>(m_export.vertexAt.size()), static_cast<unsigned int>(m_export.triangleAt.size()));
    // The stamp is taken after this export's own writes, so only later outside edits stop the next
    // incremental export.
    m_export.stamp = mesh.GetEditStamp();
}

void SurfaceGrid::ExportAll(IMesh& mesh)
{
    // Live vertices get consecutive numbers in their storage order.
    m_export.remap.resize(m_vertices.positions.size());
    // Nonzero flags mark a live vertex; next ends as the number of live vertices.
    std::uint32_t next = 0;
    for (std::size_t v = 0; v < m_vertices.positions.size(); ++v)
        if (m_vertices.flags[v]) m_export.remap[v] = next++;
    // m_triangles.live must equal the count of non-removed triangles, since the face arrays are
    // sized by it and filled by a scan.
    const unsigned int nt = m_triangles.live;
    // The library's own meshes are written in place; any other mesh through SetGeometry.
    if (auto* vf = dynamic_cast<VFTriangleMesh*>(&mesh)) {
        vf->Resize(next, nt);
        VFTriangleMesh::Vertex* vertices = vf->WritableVertices();
        for (std::size_t v = 0; v < m_vertices.positions.size(); ++v) {
            if (!m_vertices.flags[v]) continue;
            vertices[m_export.remap[v]].position = m_vertices.positions[v];
            vertices[m_export.remap[v]].normal = m_vertices.normals[v];
        }
        VFTriangleMesh::Face* faces = vf->WritableFaces();
        unsigned int out = 0;
        for (std::size_t t = 0; t < m_triangles.corners.size(); t += 3)
            if (m_triangles.corners[t] != kNone)
                faces[out++] = VFTriangleMesh::Face{{m_export.remap[m_triangles.corners[t]], m_export.remap[m_triangles.corners[t + 1]],
                                                     m_export.remap[m_triangles.corners[t + 2]]}};
        return;
    }
    float* positions;
    float* normals;
    std::uint32_t* triangles;
    // A TriangleMesh exposes flat arrays, written directly after Resize; any other IMesh gets the
    // data built in scratch buffers kept in m_export.
    auto* tm = dynamic_cast<TriangleMesh*>(&mesh);
    if (tm) {
        tm->Resize(next, nt);
        positions = tm->GetVertexPointer();
        normals = tm->GetNormalPointer();
        triangles = tm->GetIndexPointer();
    } else {
        m_export.positions.resize(3 * std::size_t(next));
        m_export.normals.resize(3 * std::size_t(next));
        m_export.triangles.resize(3 * std::size_t(nt));
        positions = m_export.positions.data();
        normals = m_export.normals.data();
        triangles = m_export.triangles.data();
    }
    for (std::size_t v = 0; v < m_vertices.positions.size(); ++v) {
        if (!m_vertices.flags[v]) continue;
        float* p = positions + 3 * std::size_t(m_export.remap[v]);
        float* n = normals + 3 * std::size_t(m_export.remap[v]);
        for (int d = 0; d < 3; ++d) {
            p[d] = m_vertices.positions[v][d];
            n[d] = m_vertices.normals[v][d];
        }
    }
    std::size_t out = 0;
    for (std::size_t t = 0; t < m_triangles.corners.size(); t += 3) {
        if (m_triangles.corners[t] == kNone) continue;
        triangles[out++] = m_export.remap[m_triangles.corners[t]];
        triangles[out++] = m_export.remap[m_triangles.corners[t + 1]];
        triangles[out++] = m_export.remap[m_triangles.corners[t + 2]];
    }
    // Null pointers are passed for empty vertex or triangle sets instead of pointers into empty
    // buffers.
    if (!tm)
        mesh.SetGeometry(next ? positions : nullptr, next ? normals : nullptr, next, nt ? triangles : nullptr, nt);
}

}  // namespace polygonizer
}  // namespace vrkimplicit
