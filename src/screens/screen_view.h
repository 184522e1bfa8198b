#pragma once

#include "controller/guard_surface.h"
#include "screen_facts.h"
#include "text/l10n.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace somvale {

// Base of the screens' view objects: it holds the controller surface and the screen facts that a page
// hands it, and turns every change the controller announces into one `changed`, on which all derived
// texts and flags of a view are re-read (each is computed on read, so no binding can miss an update).
// Views name it `somvale::ScreenView` as their base: Qt 6.4's QML type registrar reads a base class by
// the name written there, and would miss the unqualified one.
class ScreenView : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(somvale::GuardSurface* surface READ surface WRITE setSurface NOTIFY surfaceChanged REQUIRED)
    Q_PROPERTY(somvale::ScreenFacts* facts READ facts WRITE setFacts NOTIFY factsChanged REQUIRED)

public:
    explicit ScreenView(QObject* parent = nullptr);

    [[nodiscard]] GuardSurface* surface() const { return m_surface.data(); }
    void setSurface(GuardSurface* surface);
    [[nodiscard]] ScreenFacts* facts() const { return m_facts.data(); }
    void setFacts(ScreenFacts* facts);

Q_SIGNALS:
    void surfaceChanged();
    void factsChanged();
    void changed();

protected:
    // The catalogue of the controller's language (Chinese without a controller).
    [[nodiscard]] L10n text() const;
    [[nodiscard]] bool ready() const { return m_surface && m_facts; }
    // Runs before `changed` is emitted for a controller change, and when surface or facts are set.
    virtual void surfaceUpdated() {}

private Q_SLOTS:
    void announce();

private:
    QPointer<GuardSurface> m_surface;
    QPointer<ScreenFacts> m_facts;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace somvale
