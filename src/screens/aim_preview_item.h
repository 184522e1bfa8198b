#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QVideoSink;

namespace somvale {

// The live aim picture: paints the newest frame of the camera service's preview feed, filling the
// item (cropped, aspect kept) on a black backing, inside rounded corners. The rounding is a painter
// clip, so it renders on the software backend, where shader effects do not. Before the first frame,
// and whenever the feed has none, only the black backing shows.
class AimPreviewItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AimPreview)
    // The QVideoSink of the preview feed (GuardSurface.previewSink); anything else shows black.
    Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit AimPreviewItem(QQuickItem* parent = nullptr);

    [[nodiscard]] QObject* source() const;
    void setSource(QObject* source);
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();

private:
    void takeFrame();

    QPointer<QVideoSink> m_sink;
    QMetaObject::Connection m_connection;
    QImage m_frame;
    qreal m_radius = 18;
};

} // namespace somvale
