#include "design/KeyText.h"

#include <QSet>
#include <vector>

namespace velmo {

namespace {

// The chords the desktop refused, by letter, for the whole process.
QSet<QChar>& refusedChords() {
    static QSet<QChar> keys;
    return keys;
}

// The live singletons (one per QML engine), told when a chord's fate changes.
std::vector<KeyText*>& instances() {
    static std::vector<KeyText*> list;
    return list;
}

void announce() {
    for (KeyText* t : instances())
        emit t->chordsChanged();
}

}  // namespace

KeyText::KeyText(QObject* parent) : QObject(parent) { instances().push_back(this); }

KeyText::~KeyText() { std::erase(instances(), this); }

bool KeyText::works(QChar key) { return !refusedChords().contains(key.toUpper()); }

void KeyText::setWorks(QChar key, bool works) {
    const QChar k = key.toUpper();
    if (works == !refusedChords().contains(k))
        return;
    if (works)
        refusedChords().remove(k);
    else
        refusedChords().insert(k);
    announce();
}

void KeyText::resetWorks() {
    if (refusedChords().isEmpty())
        return;
    refusedChords().clear();
    announce();
}

}  // namespace velmo
