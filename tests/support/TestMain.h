#pragma once
// Test registry: every test class of a folder is linked into one executable; the
// executable runs the class named by its first argument (or all of them).
#include <QObject>
#include "support/MetaTypes.h"
#include "support/Patience.h"
#include <functional>
#include <memory>

namespace velmo::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;
void registerTestClass(const char* name, TestFactory factory);

template <typename T>
struct Registrar {
    explicit Registrar(const char* name) {
        registerTestClass(name, [] { return std::make_unique<T>(); });
    }
};

}  // namespace velmo::test

#define VELMO_TEST_CLASS(Cls) static ::velmo::test::Registrar<Cls> velmoTestRegistrar_##Cls(#Cls);
