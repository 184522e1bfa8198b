/*
 * Serves the cards to QML as a flat list: setCards() swaps the whole list inside a model reset,
 * and views then read the rows back through rowCount(), data() and the names in roleNames().
 */
#include "card_model.h"

namespace somvale {

CardModel::CardModel(QObject* parent)
    : QAbstractListModel(parent) {}

void CardModel::setCards(QList<Card> cards) {
    const int before = count();
    beginResetModel();
    m_cards = std::move(cards);
    endResetModel();
    // The reset makes views reread the rows but does not notify the count property; replacing 3
    // cards by 3 others emits nothing here.
    if (before != count())
        Q_EMIT countChanged();
}

int CardModel::rowCount(const QModelIndex& parent) const {
    // A valid parent would be a card, and cards have no children.
    return parent.isValid() ? 0 : count();
}

QVariant CardModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Card& card = m_cards.at(index.row());
    switch (role) {
    case KeyRole:
        return card.key;
    case CaptionRole:
        return card.caption;
    case Qt::DisplayRole:
    case TitleRole:
        return card.title;
    case DetailRole:
        return card.detail;
    case ImageUrlRole:
        return card.imageUrl;
    default:
        return {};
    }
}

QHash<int, QByteArray> CardModel::roleNames() const {
    return {{KeyRole, "key"},
            {CaptionRole, "caption"},
            {TitleRole, "title"},
            {DetailRole, "detail"},
            {ImageUrlRole, "imageUrl"}};
}

} // namespace somvale
