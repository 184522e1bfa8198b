#pragma once

#include "card_model.h"
#include "screen_view.h"

namespace somvale {

// The log page's digest of the event file, read when the page appears (never on a redraw). The
// session log itself is the controller's list model.
class LogView : public somvale::ScreenView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(somvale::CardModel* diskLines READ diskLines CONSTANT)
    Q_PROPERTY(QAbstractItemModel* sessionLines READ sessionLines NOTIFY surfaceChanged)
    Q_PROPERTY(QString diskHint READ diskHint NOTIFY changed)

public:
    explicit LogView(QObject* parent = nullptr);

    [[nodiscard]] CardModel* diskLines() { return &m_disk; }
    [[nodiscard]] QAbstractItemModel* sessionLines() const;
    // The event file's hint with the file's real place.
    [[nodiscard]] QString diskHint() const;
    Q_INVOKABLE void readDisk();

private:
    CardModel m_disk;
};

} // namespace somvale
