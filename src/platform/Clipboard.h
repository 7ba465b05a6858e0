#pragma once
// The desktop clipboard behind one injectable layer, so tests can read what would have
// been copied without touching the display's clipboard.
#include <QString>
#include <QStringList>

namespace velmo {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Clears the clipboard and puts `text` on it as plain text.
    virtual void setText(const QString& text) = 0;

    // The clipboard of the process: the system one unless a test installed another.
    static Clipboard& current();
    // Installs `clipboard` (not owned) in place of the system one; nullptr puts it back.
    static void install(Clipboard* clipboard);
};

// QGuiApplication's clipboard (both the clipboard and, on X11, nothing else).
class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override;
};

// A stand-in for tests: keeps every text put on it.
class RecordingClipboard final : public Clipboard {
public:
    void setText(const QString& text) override { texts.append(text); }
    QString last() const { return texts.isEmpty() ? QString() : texts.last(); }
    QStringList texts;
};

// Installs a recording clipboard for the life of a test scope.
class ScopedRecordingClipboard {
public:
    ScopedRecordingClipboard() { Clipboard::install(&clipboard); }
    ~ScopedRecordingClipboard() { Clipboard::install(nullptr); }
    RecordingClipboard* operator->() { return &clipboard; }
    RecordingClipboard clipboard;
};

}  // namespace velmo
