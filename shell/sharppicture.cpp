/*
 * Picks a picture's double-size copy when the painter's device has a ratio above 1, and makes
 * clear canvases that are painted in logical pixels.
 */
#include "shell/sharppicture.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include "core/imagelib.h"

qreal PaintRatio(const QPainter& g)
{
    const QPaintDevice* target = g.paintEngine() ? g.paintEngine()->paintDevice() : g.device();
    return target ? target->devicePixelRatioF() : 1.0;
}

Picture SharpPicture(const QPainter& g, const Picture& picture)
{
    if (picture.isNull() || PaintRatio(g) <= 1.0)
        return picture;
    const Picture twice = ImageLib::GetTwice(picture);
    return twice.isNull() ? picture : twice;
}

Picture PaintCanvas(const QSize& size, qreal ratio)
{
    // A size of 10 x 6 at ratio 1.5 gives 15 x 9 device pixels.
    Picture canvas((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    return canvas;
}
