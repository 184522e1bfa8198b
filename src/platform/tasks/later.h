#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace somvale {

// Runs `work` on the next event-loop turn, unless `owner` is gone by then.
template <typename Work> void later(QObject* owner, Work work) {
    QMetaObject::invokeMethod(owner, std::move(work), Qt::QueuedConnection);
}

} // namespace somvale
