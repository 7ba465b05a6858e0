#pragma once
// An error from the system underneath (files, sound, secrets ...), carried as a value
// with the product word as its domain.
#include <QString>
#include <stdexcept>

namespace velmo {

struct PlatformError : std::runtime_error {
    QString domain;
    int code = 0;
    QString description;

    PlatformError(int code, QString description, QString domain = QStringLiteral("Velmo"))
        : std::runtime_error(description.toStdString()), domain(std::move(domain)), code(code),
          description(std::move(description)) {}
};

}  // namespace velmo
