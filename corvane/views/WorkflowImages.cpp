/*
 * Draws the workflow badges: WorkflowImage maps a number to a glyph and a variant, Draw paints a
 * rounded badge in the variant's colours on a transparent HiDPI pixmap, and DrawGlyph adds the
 * step's line drawing in the variant's ink. All coordinates are logical pixels of the 52 x 32
 * badge.
 */
#include "WorkflowImages.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

namespace {

enum enGlyph { GlyphAverage, GlyphDetect, GlyphAnalyze, GlyphReport };
enum enVariant { Normal, Highlight, Running };

// A field-potential beat in a 40 x 20 box: Na spike, plateau, T wave.
QPainterPath Beat(double x0, double y0, double scale)
{
    QPainterPath path;
    // A box point (x, y) lands at (x0 + x*scale, y0 + y*scale), so Beat(6, 6, 1.0) spans x 6 to
    // 46.
    auto p = [&](double x, double y) { return QPointF(x0 + x * scale, y0 + y * scale); };
    path.moveTo(p(0, 12));
    path.lineTo(p(6, 12));
    path.lineTo(p(8, 1));
    path.lineTo(p(10, 19));
    path.lineTo(p(12, 12));
    path.cubicTo(p(18, 12), p(22, 12), p(26, 9));
    path.cubicTo(p(29, 6), p(32, 8), p(34, 12));
    path.lineTo(p(40, 12));
    return path;
}

void DrawGlyph(QPainter& painter, enGlyph glyph, const QColor& ink)
{
    QPen pen(ink, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case GlyphAverage: {
        // Faint single beats behind their bold mean.
        QColor faint = ink;
        faint.setAlphaF(0.35);
        painter.setPen(QPen(faint, 1.0));
        // The faint copies 1.5 pixels above and below are drawn first so the bold mean lies over
        // them.
        painter.drawPath(Beat(6, 4.5, 1.0));
        painter.drawPath(Beat(6, 7.5, 1.0));
        painter.setPen(pen);
        painter.drawPath(Beat(6, 6, 1.0));
        break;
    }
    case GlyphDetect: {
        painter.drawPath(Beat(6, 8, 1.0));
        // The marker on the detected spike.
        QPainterPath marker;
        marker.moveTo(11, 3);
        marker.lineTo(17, 3);
        marker.lineTo(14, 7.5);
        marker.closeSubpath();
        // The brush fills only the triangle; the beat before it was drawn with no brush so its
        // open path stays unfilled.
        painter.setBrush(ink);
        painter.drawPath(marker);
        break;
    }
    case GlyphAnalyze: {
        // A dose-response curve with its points.
        painter.drawLine(QPointF(7, 27), QPointF(46, 27));
        painter.drawLine(QPointF(7, 27), QPointF(7, 5));
        QPainterPath curve;
        for (int i = 0; i <= 36; ++i) {
            const double x = 8 + i;
            // A logistic step centred at i = 18, where y = 25 - 17/2 = 16.5; it runs from about
            // 24.8 at the left to about 8.2 at the right.
            const double y = 25 - 17 / (1 + std::exp(-(i - 18) / 4.0));
            i == 0 ? curve.moveTo(x, y) : curve.lineTo(x, y);
        }
        painter.drawPath(curve);
        painter.setBrush(ink);
        for (int i : {4, 14, 22, 32}) {
            // Same formula as the curve, so each dot sits on it.
            const double y = 25 - 17 / (1 + std::exp(-(i - 18) / 4.0));
            painter.drawEllipse(QPointF(8 + i, y), 1.8, 1.8);
        }
        break;
    }
    case GlyphReport: {
        // A page with a folded corner and text lines.
        QPainterPath page;
        page.moveTo(17, 4);
        page.lineTo(31, 4);
        page.lineTo(37, 10);
        page.lineTo(37, 28);
        page.lineTo(17, 28);
        page.closeSubpath();
        painter.drawPath(page);
        painter.drawLine(QPointF(31, 4), QPointF(31, 10));
        painter.drawLine(QPointF(31, 10), QPointF(37, 10));
        painter.setPen(QPen(ink, 1.2));
        for (int y : {14, 18, 22})
            painter.drawLine(QPointF(20, y), QPointF(34, y));
        break;
    }
    }
}

QPixmap Draw(enGlyph glyph, enVariant variant)
{
    const qreal ratio = 2.0;
    // 104 x 64 device pixels; with the ratio set, the painter still works in 52 x 32 logical
    // units.
    QPixmap pixmap(static_cast<int>(52 * ratio), static_cast<int>(32 * ratio));
    pixmap.setDevicePixelRatio(ratio);
    // Transparent fill keeps the corners outside the rounded badge see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A badge: cream when idle, dark brown under the mouse, teal while running.
    QColor fill(255, 243, 226);
    QColor border(120, 70, 20);
    QColor ink(50, 50, 50);
    if (variant == Highlight) {
        fill = QColor(125, 62, 8);
        border = QColor(255, 255, 255);
        ink = Qt::white;
    } else if (variant == Running) {
        fill = QColor(18, 110, 96);
        border = QColor(10, 70, 60);
        ink = Qt::white;
    }
    painter.setPen(QPen(border, 1.2));
    painter.setBrush(fill);
    // Inset by 1.5 so the 1.2-wide border stays inside the pixmap: right edge 50.5 plus half the
    // pen, 0.6.
    painter.drawRoundedRect(QRectF(1.5, 1.5, 49, 29), 6, 6);
    DrawGlyph(painter, glyph, ink);
    if (variant == Running) {
        // Three dots: work under way.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        for (int i = 0; i < 3; ++i)
            painter.drawEllipse(QPointF(38 + 4 * i, 26), 1.3, 1.3);
    }
    return pixmap;
}

} // namespace

QPixmap WorkflowImage(int resource)
{
    if (resource < 178 || resource > 189)
        return {};
    // Three images per step, in the order running, normal, highlight.
    static const enGlyph glyphs[4] = {GlyphAnalyze, GlyphAverage, GlyphDetect, GlyphReport};
    static const enVariant variants[3] = {Running, Normal, Highlight};
    const int offset = resource - 178;
    // offset / 3 picks the step and offset % 3 the variant: 184 gives offset 6, so Detect (index
    // 2) in Running (index 0).
    return Draw(glyphs[offset / 3], variants[offset % 3]);
}
