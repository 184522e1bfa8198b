#include "shown_address.h"

#include <QUrl>

namespace somvale {

QString shownAddress(const QString& address) {
    const QUrl url(address, QUrl::TolerantMode);
    if (url.isValid() && !url.userInfo().isEmpty())
        return url.adjusted(QUrl::RemoveUserInfo).toString();
    // An address Qt does not read can still carry a password: whatever stands between "//" and the
    // last "@" before the path goes.
    const qsizetype slashes = address.indexOf(u"//");
    if (slashes < 0)
        return address;
    const qsizetype start = slashes + 2;
    qsizetype end = start;
    while (end < address.size() && address[end] != u'/' && address[end] != u'?' && address[end] != u'#')
        ++end;
    const qsizetype at = end > start ? address.lastIndexOf(u'@', end - 1) : -1;
    if (at < start)
        return address;
    return address.left(start) + address.mid(at + 1);
}

} // namespace somvale
