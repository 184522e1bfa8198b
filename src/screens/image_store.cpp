/*
 * Keeps pictures under the ids p1, p2 and so on: put() returns a full URL, drop() takes that URL
 * back, and the provider looks up the bare id. One mutex guards both the table and the counter.
 */
#include "image_store.h"

namespace somvale {

namespace {

QString prefix() {
    return QStringLiteral("image://") + QLatin1StringView(ImageStore::providerName) + u'/';
}

} // namespace

QString ImageStore::put(const QImage& image) {
    if (image.isNull())
        return {};
    const std::lock_guard lock(m_mutex);
    // Ids are not reused, so a URL kept after drop() finds a null image instead of a newer
    // picture.
    const QString id = QStringLiteral("p") + QString::number(m_next++);
    m_images.insert(id, image);
    return prefix() + id;
}

void ImageStore::drop(const QString& url) {
    if (!url.startsWith(prefix()))
        return;
    const std::lock_guard lock(m_mutex);
    m_images.remove(url.mid(prefix().size()));
}

QImage ImageStore::find(const QString& id) const {
    const std::lock_guard lock(m_mutex);
    return m_images.value(id);
}

std::size_t ImageStore::size() const {
    const std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(m_images.size());
}

ImageStoreProvider::ImageStoreProvider(std::shared_ptr<ImageStore> store)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_store(std::move(store)) {}

QImage ImageStoreProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage image = m_store->find(id);
    // The size is reported before scaling: a 400x300 picture requested at 100x100 comes back as
    // 100x75 but reports 400x300.
    if (size)
        *size = image.size();
    if (!image.isNull() && requestedSize.isValid() && requestedSize.width() > 0 && requestedSize.height() > 0)
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace somvale
