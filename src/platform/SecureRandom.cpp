/*
 * Draws bytes from the system's generator and encodes them as text: newState() calls token(),
 * which calls base64Url().
 */
#include "platform/SecureRandom.h"

#include <QRandomGenerator>
#include <algorithm>

namespace velmo::SecureRandom {

QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString token(int n) {
    // A negative `n` counts as 0 and gives an empty string.
    QByteArray bytes(std::max(n, 0), '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(base64Url(bytes));
}

QString newState() { return token(32); }

}  // namespace velmo::SecureRandom
