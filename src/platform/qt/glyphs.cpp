// Stock glyphs of toolbar and side buttons, drawn as small vector pictures so that they stay
// crisp at any size and need no image files.
#include <QPainter>
#include <QPainterPath>

#include "platform/qt/renderer.h"

namespace qtr {

namespace {

// Paints small button pictures chosen by name and maps font names to a family. StockGlyph prepares
// a transparent pixmap, lets Draw paint the picture, and for a disabled button recolours the
// finished pixels. Draw places shapes as fractions of the glyph's side, so one description serves
// all sizes, and later shapes cover earlier ones. The helpers share the caller's painter and leave
// their pen and brush set on it, so code that draws after a helper must set its own.
void Document(QPainter& p, const QRectF& r, const QColor& paper) {
    QPainterPath path;
    const qreal fold = r.width() * 0.3;
    path.moveTo(r.left(), r.top());
    // The outline cuts across the top right corner, leaving room for the fold.
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setBrush(paper);
    p.setPen(QPen(QColor(90, 100, 120), 1));
    p.drawPath(path);
    // These two lines complete the triangle of the folded corner.
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// c is the centre and s the length of one arm. Round caps add half the pen width, so the plus
// reaches 1.175 s from the centre; callers near an edge must leave room for that.
void Plus(QPainter& p, const QPointF& c, qreal s, const QColor& color) {
    p.setPen(QPen(color, s * 0.35, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - s), QPointF(c.x(), c.y() + s));
}

void Cross(QPainter& p, const QPointF& c, qreal s, const QColor& color) {
    p.setPen(QPen(color, s * 0.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - s, c.y() - s), QPointF(c.x() + s, c.y() + s));
    p.drawLine(QPointF(c.x() - s, c.y() + s), QPointF(c.x() + s, c.y() - s));
}

void Check(QPainter& p, const QRectF& r, const QColor& color) {
    QPainterPath path;
    path.moveTo(r.left(), r.center().y());
    path.lineTo(r.left() + r.width() * 0.38, r.bottom());
    path.lineTo(r.right(), r.top());
    // drawPath would fill the open path as if it were closed, so a brush left by an earlier shape
    // must be cleared.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, r.width() * 0.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

void Magnifier(QPainter& p, const QRectF& r) {
    const qreal d = r.width() * 0.62;
    QRectF lens(r.left(), r.top(), d, d);
    p.setPen(QPen(QColor(60, 70, 90), r.width() * 0.11));
    p.setBrush(QColor(200, 225, 250));
    p.drawEllipse(lens);
    p.setPen(QPen(QColor(120, 80, 40), r.width() * 0.16, Qt::SolidLine, Qt::RoundCap));
    // The handle starts 0.38 d from the centre on both axes, about 0.54 d along the diagonal, just
    // past the rim at 0.5 d.
    p.drawLine(lens.center() + QPointF(d * 0.38, d * 0.38), r.bottomRight());
}

// Names are matched exactly, including case. Each branch sets the pen and brush it needs, so the
// pictures do not depend on the painter's earlier state.
void Draw(QPainter& p, const std::string& name, qreal s) {
    const QRectF full(0, 0, s, s);
    const QRectF doc(s * 0.18, s * 0.08, s * 0.6, s * 0.84);
    const QColor green(30, 140, 60), red(200, 40, 40), blue(40, 90, 170);
    if (name == "new") {
        Document(p, doc, Qt::white);
        Plus(p, QPointF(s * 0.72, s * 0.72), s * 0.2, green);
    } else if (name == "edit") {
        Document(p, doc, Qt::white);
        p.setPen(QPen(QColor(200, 140, 30), s * 0.16, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.42, s * 0.78), QPointF(s * 0.9, s * 0.3));
        // A single point with a wide round pen makes the dark tip below the orange shaft.
        p.setPen(QPen(QColor(60, 60, 60), s * 0.16, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(s * 0.38, s * 0.82));
    } else if (name == "delete" || name == "remove" || name == "cancel") {
        // Three names share this branch: delete is a sheet with a small cross at its corner,
        // remove a red bar, cancel a larger cross in the centre.
        if (name == "delete") Document(p, doc, Qt::white);
        if (name == "remove") {
            p.setPen(QPen(red, s * 0.18, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
        } else {
            Cross(p, name == "delete" ? QPointF(s * 0.68, s * 0.68) : full.center(),
                  name == "delete" ? s * 0.18 : s * 0.28, red);
        }
    } else if (name == "find" || name == "search") {
        Magnifier(p, QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
    } else if (name == "route") {
        // Three steps joined by a path: who approves, level by level.
        p.setPen(QPen(QColor(60, 70, 90), s * 0.1, Qt::SolidLine, Qt::RoundCap));
        // The path is drawn first so that the circles cover its ends and joints.
        p.drawLine(QPointF(s * 0.2, s * 0.78), QPointF(s * 0.5, s * 0.5));
        p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.8, s * 0.22));
        p.setPen(QPen(QColor(30, 50, 90), 1));
        p.setBrush(blue);
        p.drawEllipse(QPointF(s * 0.2, s * 0.78), s * 0.14, s * 0.14);
        p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.14, s * 0.14);
        p.setBrush(green);
        p.drawEllipse(QPointF(s * 0.8, s * 0.22), s * 0.14, s * 0.14);
    } else if (name == "replace") {
        // One approver (grey) giving way to another (green).
        p.setPen(QPen(QColor(30, 50, 90), 1));
        p.setBrush(QColor(150, 155, 165));
        p.drawEllipse(QPointF(s * 0.2, s * 0.5), s * 0.15, s * 0.15);
        p.setBrush(green);
        p.drawEllipse(QPointF(s * 0.8, s * 0.5), s * 0.15, s * 0.15);
        p.setPen(QPen(blue, s * 0.09, Qt::SolidLine, Qt::RoundCap));
        // An arrow between the circles; both strokes of its head start from the tip at 0.6.
        p.drawLine(QPointF(s * 0.38, s * 0.5), QPointF(s * 0.6, s * 0.5));
        p.drawLine(QPointF(s * 0.6, s * 0.5), QPointF(s * 0.5, s * 0.38));
        p.drawLine(QPointF(s * 0.6, s * 0.5), QPointF(s * 0.5, s * 0.62));
    } else if (name == "filter") {
        QPainterPath funnel;
        funnel.moveTo(s * 0.1, s * 0.15);
        funnel.lineTo(s * 0.9, s * 0.15);
        funnel.lineTo(s * 0.58, s * 0.52);
        funnel.lineTo(s * 0.58, s * 0.88);
        // The spout ends lower on the right than on the left, which gives it a slanted cut.
        funnel.lineTo(s * 0.42, s * 0.78);
        funnel.lineTo(s * 0.42, s * 0.52);
        funnel.closeSubpath();
        p.setPen(QPen(QColor(60, 70, 90), 1));
        p.setBrush(QColor(240, 200, 60));
        p.drawPath(funnel);
    } else if (name == "print") {
        p.setPen(QPen(QColor(70, 70, 80), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.28, s * 0.08, s * 0.44, s * 0.35));
        p.setBrush(QColor(170, 175, 185));
        // The order matters: the body covers the foot of the sheet behind it, and the printed
        // sheet is then laid over the body.
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.38, s * 0.84, s * 0.34), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.28, s * 0.6, s * 0.44, s * 0.32));
    } else if (name == "exit") {
        p.setPen(QPen(QColor(110, 70, 40), 1));
        p.setBrush(QColor(170, 110, 60));
        p.drawRect(QRectF(s * 0.12, s * 0.08, s * 0.45, s * 0.84));
        p.setPen(QPen(red, s * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The arrow starts inside the door, whose right edge is at 0.57, and points out of it.
        p.drawLine(QPointF(s * 0.45, s * 0.5), QPointF(s * 0.92, s * 0.5));
        p.drawLine(QPointF(s * 0.75, s * 0.33), QPointF(s * 0.92, s * 0.5));
        p.drawLine(QPointF(s * 0.75, s * 0.67), QPointF(s * 0.92, s * 0.5));
    } else if (name == "save") {
        p.setPen(QPen(QColor(30, 50, 90), 1));
        p.setBrush(blue);
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.25, s * 0.12, s * 0.5, s * 0.3));
        p.setBrush(QColor(200, 205, 215));
        p.drawRect(QRectF(s * 0.25, s * 0.58, s * 0.5, s * 0.3));
    } else if (name == "copy") {
        Document(p, QRectF(s * 0.08, s * 0.06, s * 0.52, s * 0.66), QColor(235, 240, 250));
        // The white sheet comes second and hides the overlapping corner of the first.
        Document(p, QRectF(s * 0.38, s * 0.28, s * 0.52, s * 0.66), Qt::white);
    } else if (name == "apply" || name == "ok") {
        Check(p, QRectF(s * 0.15, s * 0.2, s * 0.7, s * 0.6), green);
    } else if (name == "activate") {
        p.setPen(QPen(green, s * 0.13, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 120 degrees and running 300 leaves a gap from 60 to 120, centred at the top
        // where the upright line stands.
        p.drawArc(QRectF(s * 0.15, s * 0.18, s * 0.7, s * 0.7), 120 * 16, 300 * 16);
        p.drawLine(QPointF(s * 0.5, s * 0.08), QPointF(s * 0.5, s * 0.5));
    } else if (name == "add") {
        Plus(p, full.center(), s * 0.32, green);
    } else if (name == "unlink") {
        p.setPen(QPen(QColor(90, 90, 100), s * 0.12, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(s * 0.06, s * 0.36, s * 0.38, s * 0.28), s * 0.12, s * 0.12);
        p.drawRoundedRect(QRectF(s * 0.56, s * 0.36, s * 0.38, s * 0.28), s * 0.12, s * 0.12);
        Cross(p, full.center(), s * 0.1, red);
    } else if (name == "check-all" || name == "uncheck-all" || name == "invert") {
        for (int i = 0; i < 2; ++i) {
            const QRectF box(s * 0.1 + i * s * 0.3, s * 0.1 + i * s * 0.3, s * 0.5, s * 0.5);
            // Pen and brush are set again for each box, because Check leaves a thick green pen and
            // no brush behind.
            p.setPen(QPen(QColor(70, 80, 100), 1));
            p.setBrush(Qt::white);
            p.drawRect(box);
            // check-all ticks both boxes, invert only the first, and uncheck-all neither.
            const bool ticked = name == "check-all" || (name == "invert" && i == 0);
            if (ticked) Check(p, box.adjusted(s * 0.08, s * 0.1, -s * 0.08, -s * 0.1), green);
        }
    } else {
        // Unknown names show a neutral dot rather than nothing.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 130, 150));
        p.drawEllipse(full.adjusted(s * 0.3, s * 0.3, -s * 0.3, -s * 0.3));
    }
}

}  // namespace

QPixmap StockGlyph(const std::string& name, int size, bool enabled) {
    QPixmap pm(size, size);
    // A new pixmap has undefined contents, so it must be cleared before shapes are painted over
    // part of it.
    pm.fill(Qt::transparent);
    {
        // The inner block destroys the painter, and so ends painting, before pm is converted or
        // returned.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        Draw(p, name, size);
    }
    if (!enabled) {
        // Disabled glyphs are drawn grey and faint, as the platform shows its second glyph.
        QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y) {
            // ARGB32 stores one QRgb per pixel with colour not multiplied by alpha, so the two can
            // be changed independently.
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                // Brightness 0 to 255 is squeezed into 160 to 223 and alpha is halved: opaque
                // black becomes grey 160 at alpha 127, and clear pixels stay clear.
                const int g = qGray(line[x]);
                line[x] = qRgba(160 + g / 4, 160 + g / 4, 160 + g / 4, qAlpha(line[x]) / 2);
            }
        }
        pm = QPixmap::fromImage(img);
    }
    return pm;
}

QString FontFamily(const std::string& name) {
    const QString n = QString::fromStdString(name);
    // An empty name and these common Windows fonts map to one family. The comparison is
    // case-sensitive, so a name such as tahoma passes through unchanged.
    if (n.isEmpty() || n == "MS Sans Serif" || n == "Tahoma" || n == "Segoe UI" ||
        n == "Microsoft Sans Serif" || n == "Arial")
        return QStringLiteral("DejaVu Sans");
    return n;
}

}  // namespace qtr
