#pragma once

#include <QHash>
#include <QImage>
#include <QQuickImageProvider>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace somvale {

// Pictures the screens show, kept in memory: the last thumbnail and the listed sample photos. Each
// picture gets a fresh id, so a QML Image reloads when its picture changes. An image URL only ever
// names an entry of this table: no file path is built from it.
class ImageStore {
public:
    // The provider name in "image://somvale/<id>".
    static constexpr auto providerName = "somvale";

    // Stores `image` under a new id and returns its URL; a null image stores nothing and gives "".
    [[nodiscard]] QString put(const QImage& image);
    // Forgets a URL given out by put(); unknown URLs are ignored.
    void drop(const QString& url);
    // The picture of an id (the part after "image://somvale/"); null when unknown.
    [[nodiscard]] QImage find(const QString& id) const;
    [[nodiscard]] std::size_t size() const;

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_next = 1;
    QHash<QString, QImage> m_images;
};

// The engine's view of an ImageStore. It may be called off the GUI thread; the store locks.
class ImageStoreProvider final : public QQuickImageProvider {
public:
    explicit ImageStoreProvider(std::shared_ptr<ImageStore> store);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<ImageStore> m_store;
};

} // namespace somvale
