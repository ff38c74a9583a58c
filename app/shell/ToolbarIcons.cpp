/*
 * Produces a toolbar icon for each command id. The file, playback and refresh commands take the
 * current style's standard icons. Every other id is painted with antialiasing onto a transparent
 * 24-pixel square, using small shape helpers that share the ink and accent colours; an unknown id
 * gets a bold "?". ApplicationIcon paints a separate 64-pixel shaded blob.
 */
#include "shell/ToolbarIcons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include "platform/CommandIds.h"

namespace dravvel {
namespace {

constexpr int kSize = 24;
const QColor kInk(40, 48, 64);
const QColor kAccent(38, 110, 200);

// Gives a fresh transparent square each time, so any area left unpainted stays see-through.
QPixmap Canvas() {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Sets a bold font of pixelSize pixels on the painter and centres the text in the whole square.
// The font stays set on p for any drawing that follows.
void Glyph(QPainter& p, const QString& text, int pixelSize, const QColor& color = kInk)
{
    QFont font = p.font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, text);
}

void Ball(QPainter& p, bool filled, bool dashed = false)
{
    // The highlight sits up and to the left of the ball's centre (12,12), so the 18-pixel ball
    // looks lit from the upper left.
    QRadialGradient shade(QPointF(9, 8), 12);
    shade.setColorAt(0, QColor(170, 230, 170));
    shade.setColorAt(1, QColor(60, 140, 70));
    QPen pen(kInk, 1.5);
    if (dashed) pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    // An unfilled ball keeps only its outline, dashed when asked.
    p.setBrush(filled ? QBrush(shade) : Qt::NoBrush);
    p.drawEllipse(QRectF(3, 3, 18, 18));
}

void MeshGrid(QPainter& p, int cells)
{
    p.setPen(QPen(kInk, 1));
    // Example: 3 cells give a step of 16/3, so lines fall at 4, 9.33, 14.67 and 20 in each
    // direction, framing the square from 4 to 20.
    const double step = 16.0 / cells;
    for (int i = 0; i <= cells; ++i) {
        p.drawLine(QPointF(4 + i * step, 4), QPointF(4 + i * step, 20));
        p.drawLine(QPointF(4, 4 + i * step), QPointF(20, 4 + i * step));
    }
    // Draws one diagonal per cell, from its lower-left to its upper-right corner, which makes the
    // grid read as a triangle mesh.
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j)
            p.drawLine(QPointF(4 + i * step, 4 + (j + 1) * step), QPointF(4 + (i + 1) * step, 4 + j * step));
}

void Bar(QPainter& p, bool top)
{
    p.setPen(QPen(kAccent, 2.5));
    // The top bar lies at y 4, just above the up arrow's tip at 6. The bottom bar lies at y 20,
    // just below the down arrow's tip at 18. Both span x 5..19.
    p.drawLine(QPointF(5, top ? 4 : 20), QPointF(19, top ? 4 : 20));
}

void Arrow(QPainter& p, bool up)
{
    QPainterPath path;
    // The up arrow has its tip at (12,6), a head 14 pixels wide at y 14, and a shaft over x 9..15
    // down to y 20. The down arrow mirrors it about y 12.
    if (up) {
        path.moveTo(12, 6); path.lineTo(19, 14); path.lineTo(15, 14); path.lineTo(15, 20);
        path.lineTo(9, 20); path.lineTo(9, 14); path.lineTo(5, 14);
    } else {
        path.moveTo(12, 18); path.lineTo(19, 10); path.lineTo(15, 10); path.lineTo(15, 4);
        path.lineTo(9, 4); path.lineTo(9, 10); path.lineTo(5, 10);
    }
    path.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(kAccent);
    p.drawPath(path);
}

QIcon Standard(QStyle::StandardPixmap which)
{
    // When no style is available, a null icon is returned.
    return QApplication::style() ? QApplication::style()->standardIcon(which) : QIcon();
}

}  // namespace

QIcon ToolbarIcon(unsigned id)
{
    switch (id) {
    case ID_FILE_OPEN: return Standard(QStyle::SP_DialogOpenButton);
    case ID_FILE_SAVE: return Standard(QStyle::SP_DialogSaveButton);
    case ID_ANIMATION_REWIND: return Standard(QStyle::SP_MediaSkipBackward);
    case ID_ANIMATION_PLAY: return Standard(QStyle::SP_MediaPlay);
    case ID_ANIMATION_STOP: return Standard(QStyle::SP_MediaStop);
    case ID_TEXTURE_REFRESH_IMAGES: return Standard(QStyle::SP_BrowserReload);
    default: break;
    }
    // Ids with a standard icon have already returned, so only painted icons reach this point.
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (id) {
    case ID_VIEW_SHOW_GRADIENTS:
        Ball(p, true);
        p.setPen(QPen(QColor(0, 150, 0), 2));
        // Three short green strokes leave the ball's top, right and upper-right edges like rays.
        p.drawLine(QPointF(12, 3), QPointF(12, 0));
        p.drawLine(QPointF(21, 12), QPointF(24, 12));
        p.drawLine(QPointF(18, 6), QPointF(21, 3));
        break;
    case ID_VIEW_WIREFRAME: MeshGrid(p, 3); break;
    case ID_VIEW_SHOW_MESH: Ball(p, true); break;
    case ID_VIEW_SHOW_SELECTION_SURFACE:
        Ball(p, true);
        p.setPen(QPen(QColor(230, 160, 0), 2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // A dashed orange ring spans 1..23, just outside the ball's outline at 3..21.
        p.drawEllipse(QRectF(1, 1, 22, 22));
        break;
    case ID_VIEW_SHOW_SILHOUETTE:
        p.setPen(QPen(Qt::black, 2.5));
        p.drawEllipse(QRectF(4, 4, 16, 16));
        break;
    case ID_EDIT_FINER_MESH: MeshGrid(p, 4); Glyph(p, "+", 14, kAccent); break;
    case ID_EDIT_COARSER_MESH: MeshGrid(p, 2); Glyph(p, "\u2212", 14, kAccent); break;
    case ID_EDIT_CYCLE_TOOL: Glyph(p, "\u21bb", 20); break;
    case ID_EDIT_CLEAR_CUTTING_PLANE: {
        QPolygonF plane({QPointF(2, 16), QPointF(9, 8), QPointF(22, 8), QPointF(15, 16)});
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(120, 170, 230, 160));
        p.drawPolygon(plane);
        p.setPen(QPen(QColor(200, 40, 40), 2));
        p.drawLine(QPointF(14, 14), QPointF(22, 22));
        p.drawLine(QPointF(22, 14), QPointF(14, 22));
        break;
    }
    case ID_EDIT_TOGGLE_CACHING:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(240, 200, 90));
        // The rectangles sit at (4,14), (6,10) and (8,6), each shifted 2 right and 4 up. The
        // lowest is drawn first, so each upper one overlaps it.
        for (int i = 0; i < 3; ++i) p.drawRect(QRectF(4 + i * 2, 14 - i * 4, 12, 6));
        break;
    case ID_VIEW_PERSPECTIVE_CAMERA: {
        QPolygonF frustum({QPointF(3, 12), QPointF(21, 4), QPointF(21, 20)});
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(QColor(200, 220, 245));
        p.drawPolygon(frustum);
        break;
    }
    case ID_EDIT_QUICK_REFINE: {
        QPolygonF bolt({QPointF(14, 2), QPointF(6, 13), QPointF(11, 13), QPointF(9, 22), QPointF(18, 10),
                        QPointF(13, 10), QPointF(15, 2)});
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(250, 200, 40));
        p.drawPolygon(bolt);
        break;
    }
    case ID_ANIMATION_SET_CURRENT_FRAME: Glyph(p, "#", 17); break;
    case ID_ANIMATION_SET_KEYFRAME: Glyph(p, "\u25c6", 17, kAccent); break;
    case ID_TEXTURE_BAKE_PATCHES: Glyph(p, "B", 16, QColor(170, 90, 30)); break;
    case ID_TEXTURE_SHOW_PATCHES:
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                p.fillRect(QRectF(4 + i * 4, 4 + j * 4, 4, 4), (i + j) % 2 ? QColor(60, 60, 60) : QColor(235, 235, 235));
        break;
    case ID_TEXTURE_MOVE_SELECTION_TO_TOP: Bar(p, true); Arrow(p, true); break;
    case ID_TEXTURE_MOVE_SELECTION_UP: Arrow(p, true); break;
    case ID_TEXTURE_MOVE_SELECTION_DOWN: Arrow(p, false); break;
    case ID_TEXTURE_MOVE_SELECTION_TO_BOTTOM: Bar(p, false); Arrow(p, false); break;
    default: Glyph(p, "?", 16); break;
    }
    // Ends painting before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}

QIcon ApplicationIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient shade(QPointF(24, 22), 40);
    shade.setColorAt(0, QColor(190, 235, 190));
    shade.setColorAt(1, QColor(40, 120, 60));
    p.setPen(QPen(QColor(30, 60, 40), 2));
    p.setBrush(shade);
    QPainterPath blob;
    blob.addEllipse(QRectF(6, 14, 34, 34));
    blob.addEllipse(QRectF(26, 8, 30, 30));
    blob.addEllipse(QRectF(22, 30, 30, 28));
    // simplified() merges the three overlapping ellipses into one outline, so the pen strokes only
    // the outer edge.
    p.drawPath(blob.simplified());
    return QIcon(pixmap);
}

}  // namespace dravvel
