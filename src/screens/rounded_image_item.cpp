/*
 * Loads a picture straight from the picture store's provider and paints it fitted and rounded. A
 * new source or the item's completion leads to load(), which sets the image and implicit size and
 * asks for a repaint.
 */
#include "rounded_image_item.h"

#include "image_store.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickImageProvider>

namespace somvale {

RoundedImageItem::RoundedImageItem(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void RoundedImageItem::setSource(const QUrl& source) {
    if (source == m_source)
        return;
    m_source = source;
    // While QML is still building the item the URL is only remembered; componentComplete() then
    // loads it once.
    if (isComponentComplete())
        load();
}

void RoundedImageItem::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void RoundedImageItem::componentComplete() {
    QQuickPaintedItem::componentComplete();
    load();
}

void RoundedImageItem::load() {
    // Only the picture store answers: any other URL shows nothing.
    m_image = {};
    QQmlEngine* engine = qmlEngine(this);
    if (engine && m_source.scheme() == QLatin1StringView("image") &&
        m_source.host() == QLatin1StringView(ImageStore::providerName)) {
        auto* provider = dynamic_cast<QQuickImageProvider*>(
            engine->imageProvider(QLatin1StringView(ImageStore::providerName)));
        if (provider) {
            QSize size;
            m_image = provider->requestImage(m_source.path().mid(1), &size, QSize());
        }
    }
    setImplicitSize(m_image.width(), m_image.height());
    update();
    // Emitted only after loading, because the loaded property shares this signal and must already
    // be right.
    Q_EMIT sourceChanged();
}

void RoundedImageItem::paint(QPainter* painter) {
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // A 400x300 picture in a 200x200 item is drawn 200x150 at (0, 25). The clip follows this
    // rectangle, not the item, so the picture's own corners are rounded.
    const QSizeF drawn = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(),
                        drawn.height());
    QPainterPath outline;
    outline.addRoundedRect(target, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(outline);
    painter->drawImage(target, m_image);
}

} // namespace somvale
