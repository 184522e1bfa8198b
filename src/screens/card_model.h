#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace somvale {

// A short list of cards for a page: a caption (a time), a title, an optional detail line and an
// optional picture URL. The sample photos and the event-file digest use it. Rows are replaced whole.
class CardModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by a page's view")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Card {
        QString key;
        QString caption;
        QString title;
        QString detail;
        QString imageUrl;
        friend bool operator==(const Card&, const Card&) = default;
    };
    enum Role { KeyRole = Qt::UserRole + 1, CaptionRole, TitleRole, DetailRole, ImageUrlRole };

    explicit CardModel(QObject* parent = nullptr);

    void setCards(QList<Card> cards);
    [[nodiscard]] const QList<Card>& cards() const { return m_cards; }
    [[nodiscard]] int count() const { return static_cast<int>(m_cards.size()); }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<Card> m_cards;
};

} // namespace somvale
