#pragma once
// Secure random strings for browser sign-ins and their PKCE verifiers: bytes from the
// system's secure generator, written base64url without padding so they travel unescaped
// in a URL query.
#include <QByteArray>
#include <QString>

namespace velmo::SecureRandom {

// `bytes` as base64url without "=" padding.
QByteArray base64Url(const QByteArray& bytes);
// `n` secure random bytes as base64url without padding.
QString token(int n);
// A fresh state value for a browser sign-in: 32 secure random bytes, 43 characters.
QString newState();

}  // namespace velmo::SecureRandom
