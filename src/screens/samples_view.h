#pragma once

#include "card_model.h"
#include "screen_view.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace somvale {

// The sample photos page: the archive's frames as cards (read on appearing, on refresh and after a
// sample, worded again when the language changes), the take-sample button's state and the sample note.
class SamplesView : public somvale::ScreenView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(somvale::CardModel* cards READ cards CONSTANT)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(bool showsTakeSample READ showsTakeSample NOTIFY changed)
    Q_PROPERTY(bool takeSampleEnabled READ takeSampleEnabled NOTIFY changed)
    Q_PROPERTY(bool showsSampleNote READ showsSampleNote NOTIFY changed)
    Q_PROPERTY(QString sampleNote READ sampleNote NOTIFY changed)

public:
    explicit SamplesView(QObject* parent = nullptr);
    ~SamplesView() override;

    [[nodiscard]] CardModel* cards() { return &m_cards; }
    [[nodiscard]] QString explanation() const;
    [[nodiscard]] bool showsTakeSample() const;
    [[nodiscard]] bool takeSampleEnabled() const;
    [[nodiscard]] bool showsSampleNote() const;
    [[nodiscard]] QString sampleNote() const;

    // Reads the archive again.
    Q_INVOKABLE void reload();
    // Asks the controller for one sample, then reads the archive again (if this page still exists).
    Q_INVOKABLE void takeSample();

protected:
    void surfaceUpdated() override;

private:
    // What a card shows of one listed frame; its words are chosen when the card is built.
    struct Listed {
        QString id;
        Moment capturedAt;
        QString result;
        std::optional<std::int64_t> latencyMs;
        QString imageUrl;
    };
    static QCoro::Task<> sampleThenReload(QPointer<SamplesView> self);
    void dropPictures();
    void wordCards();

    CardModel m_cards;
    QStringList m_pictures;
    QList<Listed> m_listed;
    AppLanguage m_cardsLanguage = AppLanguage::zh;
};

} // namespace somvale
