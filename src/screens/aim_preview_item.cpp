/*
 * Paints the latest frame of a video sink inside a rounded rectangle, black until a frame arrives.
 * A new source or a changed frame leads to takeFrame, which stores the sink's current frame as an
 * image and asks for a repaint; paint then works from that image alone.
 */
#include "aim_preview_item.h"

#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>
#include <QVideoSink>

namespace somvale {

AimPreviewItem::AimPreviewItem(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The corners outside the rounded outline are left unpainted, so the item must not claim to be
    // opaque.
    setOpaquePainting(false);
}

QObject* AimPreviewItem::source() const {
    return m_sink.data();
}

void AimPreviewItem::setSource(QObject* source) {
    auto* sink = qobject_cast<QVideoSink*>(source);
    if (sink == m_sink)
        return;
    QObject::disconnect(m_connection);
    m_sink = sink;
    m_frame = {};
    if (m_sink)
        m_connection = connect(m_sink, &QVideoSink::videoFrameChanged, this, &AimPreviewItem::takeFrame);
    // Picks up the sink's present frame at once, or clears the picture without a sink.
    takeFrame();
    Q_EMIT sourceChanged();
}

void AimPreviewItem::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void AimPreviewItem::takeFrame() {
    const QVideoFrame frame = m_sink ? m_sink->videoFrame() : QVideoFrame();
    m_frame = frame.isValid() ? frame.toImage() : QImage();
    update();
}

void AimPreviewItem::paint(QPainter* painter) {
    const QRectF bounds = boundingRect();
    if (bounds.isEmpty())
        return;
    QPainterPath outline;
    outline.addRoundedRect(bounds, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(outline, Qt::black);
    if (m_frame.isNull())
        return;
    painter->setClipPath(outline);
    // Fill the item, keeping the frame's aspect: the part that does not fit is cut off evenly.
    const QSizeF frameSize = m_frame.size();
    const QSizeF drawn = frameSize.scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
    // A 1920x1080 frame in a 300x300 item is drawn about 533 wide, starting some 117 left of the
    // item's edge; the clip cuts both sides.
    const QRectF target(bounds.center().x() - drawn.width() / 2, bounds.center().y() - drawn.height() / 2,
                        drawn.width(), drawn.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_frame);
}

} // namespace somvale
