// Pictures drawn sharp on a screen of more device pixels than logical ones
// (a desktop at a scale factor of 2). Every painted window draws a picture
// through SharpPicture, in the picture's own size and place: layouts keep
// measuring the picture itself, in logical pixels, and only the pixels
// that land on the device change. GUI thread only.
#pragma once

#include <QSize>

#include "platform/picture.h"

class QPainter;

// The device pixel ratio of what the painter paints on: the backing store
// or the image a window is rendered into, not the window itself.
qreal PaintRatio(const QPainter& g);

// What to draw for the picture: on a device of more than one device pixel
// per logical pixel its copy at twice the size (ImageLib::GetTwice), when
// there is one; else the picture.
Picture SharpPicture(const QPainter& g, const Picture& picture);

// An empty (transparent) picture of that size in logical pixels, made of the
// device pixels of a screen at that ratio: a picture the program paints
// itself is painted on it in logical pixels and shows sharp there.
Picture PaintCanvas(const QSize& size, qreal ratio);
