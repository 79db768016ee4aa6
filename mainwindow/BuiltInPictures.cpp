/*
 * Draws the program's named icons into square images on demand. A function-local static map ties
 * each key to a drawing written on a 32-unit grid, and picture() scales the painter so the same
 * drawing fits any pixel size. The small helpers set the pen and brush before they draw and leave
 * them set, so each step in a drawing sets its own before it paints. keys() holds the display
 * order separately, because the std::map iterates its keys alphabetically.
 */
#include "BuiltInPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

#include <functional>
#include <map>

namespace {

// Drawings use a 32 x 32 grid whatever the output size. Pure white is avoided: the
// status variants of contact pictures turn pure white transparent.
const QColor kOffWhite(250, 250, 250);
// The dark grey outline pen shared by the envelope, clock hands, speech bubbles, pencil, file and
// door.
const QColor kOutline(60, 60, 60);

using Drawing = std::function<void(QPainter &)>;

void person(QPainter &p, const QPointF &head, qreal scale, const QColor &colour)
{
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawEllipse(head, 4.5 * scale, 4.5 * scale);
    QPainterPath body;
    const qreal top = head.y() + 5.5 * scale;
    body.moveTo(head.x() - 8 * scale, top + 10 * scale);
    body.quadTo(head.x() - 8 * scale, top, head.x(), top);
    body.quadTo(head.x() + 8 * scale, top, head.x() + 8 * scale, top + 10 * scale);
    body.closeSubpath();
    p.drawPath(body);
}

// The outline is a 1.5-unit pen in a darker shade of the fill, so no separate outline colour is
// needed.
void disc(QPainter &p, const QRectF &rect, const QColor &fill)
{
    p.setPen(QPen(fill.darker(160), 1.5));
    p.setBrush(fill);
    p.drawEllipse(rect);
}

// y grows downward, so the negative offset points the long hand up. For example, radius 10 at
// (16,16) draws lines to (16,9) and (21.5,16).
void clockHands(QPainter &p, const QPointF &centre, qreal radius)
{
    p.setPen(QPen(kOutline, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(0, -radius * 0.7));
    p.drawLine(centre, centre + QPointF(radius * 0.55, 0));
}

// A 3.6-unit-high off-white bar centred on the point. With halfWidth 6.5 it spans x 9.5 to 22.5.
void bar(QPainter &p, const QPointF &centre, qreal halfWidth)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kOffWhite);
    p.drawRoundedRect(QRectF(centre.x() - halfWidth, centre.y() - 1.8, 2 * halfWidth, 3.6), 1, 1);
}

// A 24 x 17 body with a V-shaped flap running from both top corners down to (16,18).
void envelope(QPainter &p, const QColor &paper)
{
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(paper);
    p.drawRect(QRectF(4, 8, 24, 17));
    p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(16, 18), QPointF(28, 8)}));
}

// The table is built once, on the first call, and is shared by every picture() call after that.
const std::map<QString, Drawing> &drawings()
{
    static const std::map<QString, Drawing> table = {
        {QStringLiteral("people"),
         [](QPainter &p) {
             person(p, QPointF(20, 8), 1.0, QColor(70, 140, 70));
             // Drawn second, so this lower-left figure covers part of the first one and appears in
             // front.
             person(p, QPointF(12, 11), 1.0, QColor(60, 110, 200));
         }},
        {QStringLiteral("offline"), [](QPainter &p) { disc(p, QRectF(6, 6, 20, 20), QColor(160, 160, 160)); }},
        {QStringLiteral("online"), [](QPainter &p) { disc(p, QRectF(6, 6, 20, 20), QColor(60, 180, 60)); }},
        {QStringLiteral("away"),
         [](QPainter &p) {
             disc(p, QRectF(6, 6, 20, 20), QColor(240, 180, 40));
             clockHands(p, QPointF(16, 16), 10);
         }},
        {QStringLiteral("dnd"),
         [](QPainter &p) {
             disc(p, QRectF(6, 6, 20, 20), QColor(210, 40, 40));
             bar(p, QPointF(16, 16), 6.5);
         }},
        {QStringLiteral("invisible"),
         [](QPainter &p) {
             p.setPen(QPen(QColor(150, 150, 150), 2, Qt::DashLine));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(7, 7, 18, 18));
         }},
        {QStringLiteral("dndbanner"),
         [](QPainter &p) {
             // The banner badge fits inside x and y 17 to 31, so the other three quarters of the
             // image stay transparent.
             disc(p, QRectF(17, 17, 14, 14), QColor(210, 40, 40));
             bar(p, QPointF(24, 24), 4.5);
         }},
        {QStringLiteral("awaybanner"),
         [](QPainter &p) {
             disc(p, QRectF(17, 17, 14, 14), QColor(240, 180, 40));
             clockHands(p, QPointF(24, 24), 7);
         }},
        {QStringLiteral("conversation"),
         [](QPainter &p) {
             p.setPen(QPen(kOutline, 1.2));
             p.setBrush(QColor(120, 170, 230));
             p.drawRoundedRect(QRectF(2, 4, 18, 12), 4, 4);
             p.setBrush(QColor(150, 210, 120));
             p.drawRoundedRect(QRectF(12, 14, 18, 12), 4, 4);
         }},
        {QStringLiteral("message"), [](QPainter &p) { envelope(p, QColor(245, 240, 220)); }},
        {QStringLiteral("messageflash"),
         [](QPainter &p) {
             // The yellow backdrop has no pen and is painted first; the envelope then draws over
             // it with its own outline.
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(255, 210, 0));
             p.drawRoundedRect(QRectF(1, 4, 30, 25), 4, 4);
             envelope(p, QColor(255, 250, 200));
         }},
        {QStringLiteral("unknownimage"),
         [](QPainter &p) {
             // The enlarged grey figure is painted first, and the bold "?" is centred over its
             // body.
             person(p, QPointF(16, 9), 1.2, QColor(170, 170, 170));
             p.setPen(QPen(QColor(40, 40, 40)));
             QFont font = p.font();
             font.setPixelSize(12);
             font.setBold(true);
             p.setFont(font);
             p.drawText(QRectF(8, 14, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
         }},
        {QStringLiteral("whatsnew"),
         [](QPainter &p) {
             QPolygonF star;
             // Ten points alternate between outer radius 14 (even i) and inner radius 6 (odd i),
             // 36 degrees apart. The start at -pi/2 puts i=0 at the top, at (16,3).
             for (int i = 0; i < 10; ++i) {
                 const qreal radius = i % 2 ? 6 : 14;
                 const qreal angle = -M_PI / 2 + i * M_PI / 5;
                 star << QPointF(16 + radius * std::cos(angle), 17 + radius * std::sin(angle));
             }
             p.setPen(QPen(QColor(200, 140, 0), 1.2));
             p.setBrush(QColor(255, 215, 60));
             p.drawPolygon(star);
         }},
        {QStringLiteral("history"),
         [](QPainter &p) {
             disc(p, QRectF(4, 4, 24, 24), QColor(235, 235, 245));
             clockHands(p, QPointF(16, 16), 12);
         }},
        {QStringLiteral("rename"),
         [](QPainter &p) {
             p.setPen(QPen(kOutline, 1.2));
             p.setBrush(QColor(250, 200, 60));
             p.drawPolygon(QPolygonF({QPointF(6, 22), QPointF(22, 6), QPointF(26, 10), QPointF(10, 26)}));
             p.setBrush(QColor(240, 150, 150));
             // The tip triangle shares the body's edge from (6,22) to (10,26) and points toward
             // (4,28).
             p.drawPolygon(QPolygonF({QPointF(6, 22), QPointF(10, 26), QPointF(4, 28)}));
         }},
        {QStringLiteral("delete"),
         [](QPainter &p) {
             p.setPen(QPen(QColor(200, 30, 30), 5, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(8, 8), QPointF(24, 24));
             p.drawLine(QPointF(24, 8), QPointF(8, 24));
         }},
        {QStringLiteral("add"),
         [](QPainter &p) {
             p.setPen(QPen(QColor(40, 160, 40), 5, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(16, 6), QPointF(16, 26));
             p.drawLine(QPointF(6, 16), QPointF(26, 16));
         }},
        {QStringLiteral("file"),
         [](QPainter &p) {
             p.setPen(QPen(kOutline, 1.2));
             p.setBrush(QColor(245, 245, 245));
             p.drawPolygon(QPolygonF({QPointF(7, 3), QPointF(19, 3), QPointF(25, 9), QPointF(25, 29), QPointF(7, 29)}));
             p.drawPolyline(QPolygonF({QPointF(19, 3), QPointF(19, 9), QPointF(25, 9)}));
         }},
        {QStringLiteral("group"),
         [](QPainter &p) {
             person(p, QPointF(9, 9), 0.8, QColor(200, 120, 60));
             person(p, QPointF(23, 9), 0.8, QColor(70, 140, 70));
             // The middle figure is drawn last and slightly larger, so it overlaps the two side
             // figures.
             person(p, QPointF(16, 13), 0.9, QColor(60, 110, 200));
         }},
        {QStringLiteral("exit"),
         [](QPainter &p) {
             p.setPen(QPen(kOutline, 1.2));
             p.setBrush(QColor(170, 120, 80));
             p.drawRect(QRectF(5, 4, 14, 24));
             // The arrow from the door to the right is drawn in a thick red round-capped pen.
             p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(14, 16), QPointF(28, 16));
             p.drawLine(QPointF(28, 16), QPointF(23, 11));
             p.drawLine(QPointF(28, 16), QPointF(23, 21));
         }},
    };
    return table;
}

} // namespace

namespace BuiltInPictures {

const QStringList &keys()
{
    // These are the same twenty keys the drawing table holds, listed in the order the picture
    // lists show them.
    static const QStringList order = {
        QStringLiteral("people"),    QStringLiteral("offline"),      QStringLiteral("online"),
        QStringLiteral("away"),      QStringLiteral("dnd"),          QStringLiteral("invisible"),
        QStringLiteral("dndbanner"), QStringLiteral("awaybanner"),   QStringLiteral("conversation"),
        QStringLiteral("message"),   QStringLiteral("messageflash"), QStringLiteral("unknownimage"),
        QStringLiteral("whatsnew"),  QStringLiteral("history"),      QStringLiteral("rename"),
        QStringLiteral("delete"),    QStringLiteral("add"),          QStringLiteral("file"),
        QStringLiteral("group"),     QStringLiteral("exit"),
    };
    return order;
}

QImage picture(const QString &key, int size)
{
    const auto it = drawings().find(key);
    // An unknown key, or a size of zero or less, gives a null QImage.
    if (it == drawings().end() || size < 1)
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are not initialised, so the image is cleared first; whatever a drawing
    // leaves unpainted stays transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // One grid unit becomes size/32 pixels. For example, size 16 gives a scale of 0.5, so a
    // 20-unit disc comes out 10 pixels wide.
    painter.scale(size / 32.0, size / 32.0);
    it->second(painter);
    // Painting is finished before the conversion reads the image.
    painter.end();
    // The image is drawn in premultiplied ARGB and handed out as plain ARGB32.
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace BuiltInPictures
