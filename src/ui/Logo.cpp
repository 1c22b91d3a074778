#include "ui/Logo.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

#include <cmath>

namespace {

// One chain link: a stadium outline centred on centre, turned by angle degrees.
QPainterPath Link(const QPointF& centre, qreal angle) {
  QPainterPath path;
  path.addRoundedRect(QRectF(-15, -8, 30, 16), 8, 8);
  QTransform t;
  t.translate(centre.x(), centre.y());
  t.rotate(angle);
  return t.map(path);
}

}  // namespace

void PaintLogo(QPainter& p, const QRectF& box) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Everything below is laid out on a 64 x 64 grid.
  p.translate(box.topLeft());
  p.scale(box.width() / 64.0, box.height() / 64.0);

  QLinearGradient tile(0, 0, 64, 64);
  tile.setColorAt(0, QColor(0x34, 0xa8, 0x8b));
  tile.setColorAt(1, QColor(0x15, 0x5e, 0x4d));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);

  const QPainterPath light = Link(QPointF(24, 37), -35);
  const QPainterPath gold = Link(QPointF(40, 27), -35);
  QPen lightPen(QColor(0xf4, 0xf7, 0xf5), 5.5);
  QPen goldPen(QColor(0xf6, 0xc4, 0x45), 5.5);
  QPen shadowPen(QColor(0, 0, 0, 60), 7.5);
  p.setBrush(Qt::NoBrush);

  p.setPen(shadowPen);
  p.drawPath(light.translated(0.8, 1.2));
  p.drawPath(gold.translated(0.8, 1.2));
  p.setPen(lightPen);
  p.drawPath(light);
  p.setPen(shadowPen);
  p.drawPath(gold);
  p.setPen(goldPen);
  p.drawPath(gold);

  // The light link passes over the gold one at their lower crossing, so the
  // two look interlocked rather than stacked.
  p.setClipRect(QRectF(27, 32, 10, 11));
  p.setPen(shadowPen);
  p.drawPath(light);
  p.setPen(lightPen);
  p.drawPath(light);
  p.restore();
}

QPixmap LogoPixmap(int size, qreal devicePixelRatio) {
  const int device = int(std::ceil(size * devicePixelRatio));
  QImage img(device, device, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    PaintLogo(p, QRectF(0, 0, device, device));
  }
  QPixmap pix = QPixmap::fromImage(img);
  pix.setDevicePixelRatio(devicePixelRatio);
  return pix;
}

QIcon LogoIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(LogoPixmap(size, 1.0));
  return icon;
}
