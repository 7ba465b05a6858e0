#pragma once
// The computer user's full name: the GECOS field of the password entry up to its first
// comma, else the login name.
#include <QString>

namespace velmo::UserName {

QString fullName();
// The rule itself, over the two fields of a password entry.
QString fromPasswordEntry(const QString& gecos, const QString& login);

}  // namespace velmo::UserName
