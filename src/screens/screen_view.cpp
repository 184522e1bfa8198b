/*
 * Ties a view to the surface it is given: setSurface() walks the surface's meta-object and
 * connects its notify signals to announce(), which lets the derived view update itself before
 * `changed` makes the bindings read again.
 */
#include "screen_view.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace somvale {

ScreenView::ScreenView(QObject* parent)
    : QObject(parent) {}

void ScreenView::setSurface(GuardSurface* surface) {
    if (surface == m_surface)
        return;
    // Otherwise a replaced surface that is still alive would go on announcing to this view.
    for (const auto& connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    m_surface = surface;
    if (m_surface) {
        // Every notifying property of the surface, whatever its name: a property added later cannot be
        // forgotten here.
        const QMetaObject* meta = m_surface->metaObject();
        // Looked up by its text, so announce() must stay a slot with exactly this name and no
        // parameters.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfMethod("announce()"));
        QSet<int> seen;
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // Several properties may share one notify signal; connected once per property, three
            // of them would announce a single change three times.
            if (!property.hasNotifySignal() || seen.contains(property.notifySignalIndex()))
                continue;
            seen.insert(property.notifySignalIndex());
            m_connections.append(connect(m_surface, property.notifySignal(), this, slot));
        }
    }
    Q_EMIT surfaceChanged();
    announce();
}

void ScreenView::setFacts(ScreenFacts* facts) {
    if (facts == m_facts)
        return;
    m_facts = facts;
    Q_EMIT factsChanged();
    announce();
}

L10n ScreenView::text() const {
    return L10n(m_surface ? m_surface->language() : AppLanguage::zh);
}

void ScreenView::announce() {
    surfaceUpdated();
    Q_EMIT changed();
}

} // namespace somvale
