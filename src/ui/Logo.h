#pragma once

#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

// The program's logo: two chain links, one light and one gold, interlocked on
// a green tile. Drawn as vector paths so every size is crisp.
void PaintLogo(QPainter& p, const QRectF& box);

// The logo at a size in logical pixels, sharp on a screen with that pixel ratio.
QPixmap LogoPixmap(int size, qreal devicePixelRatio);

// Window icon with the usual sizes.
QIcon LogoIcon();
