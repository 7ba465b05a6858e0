#pragma once
// A small, strict JSON reader for loading many large saved meetings quickly: it parses the
// UTF-8 bytes once into a flat table of values and hands out light views of it. Errors are
// json::JsonError, as with the shared reader.
#include <QJsonValue>
#include <QString>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Json.h"

namespace velmo::fastjson {

class Document;

class Value {
public:
    enum class Type : quint8 { Null, Bool, Number, String, Array, Object };

    Value(const Document* doc, quint32 index) : doc_(doc), index_(index) {}
    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    // An array or object the document was told to pass over: its content was not read.
    bool isSkipped() const;
    // A skipped value's bytes as they stand in the document; empty for any other value.
    std::string_view skippedText() const;

    QString toString(const char* what) const;     // throws unless a string
    std::string_view rawString(const char* what) const;
    bool toBool(const char* what) const;
    double toDouble(const char* what) const;       // finite numbers only
    qint64 toInt(const char* what) const;          // a number with no fraction
    QJsonValue toQJson() const;

    // Arrays and objects.
    quint32 size() const;
    Value at(quint32 i) const;
    std::string_view keyAt(quint32 i) const;
    void requireArray(const char* what) const;
    void requireObject(const char* what) const;

    // Object members: nullptr-like absent when missing; `find` treats null as absent.
    bool find(std::string_view key, Value& out) const;

private:
    const Document* doc_;
    quint32 index_;
};

class Document {
public:
    // Members named `skip` of the objects `skipDepth` levels below the root (0: the root's
    // own members; 2: those of the objects in the root's arrays, a meeting's transcript
    // lines) that hold an array or object are passed over: only their brackets and strings
    // are followed, their content is neither read nor checked. A skipped value's `size` is
    // the number of its direct elements.
    explicit Document(const QByteArray& bytes, std::string_view skip = {}, int skipDepth = 2);  // throws json::JsonError
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    Value root() const { return Value(this, 0); }

    struct Tables;
    static Tables& threadTables();

private:
    friend class Value;
    struct Node {
        Value::Type type;
        bool flag = false;
        double number = 0;
        quint32 first = 0;  // strings: view index; containers: first child slot
        quint32 count = 0;
    };
    // The tables of one parse. Each thread keeps one set and reuses its memory from
    // document to document; a document made while that set is in use gets its own.
public:
    struct Tables {
        std::vector<Node> nodes;
        std::vector<quint32> kids;
        std::vector<std::string_view> keys;     // parallel to kids for objects
        std::vector<std::string_view> strings;
        std::deque<std::string> decoded;        // strings that held escapes
        std::vector<quint32> stack;
        std::vector<std::string_view> keyStack;
        bool busy = false;
    };

private:
    void parseAll();
    quint32 parseValue(int depth);
    quint32 skipContainer();

    void skipSpace();
    std::string_view parseString();
    [[noreturn]] void fail(const char* why) const;

    const char* p_;
    const char* end_;
    const char* begin_;
    std::string_view skip_;
    int skipDepth_;
    std::unique_ptr<Tables> own_;
    Tables* t_;
    std::vector<Node>& nodes_;
    std::vector<quint32>& kids_;
    std::vector<std::string_view>& keys_;
    std::vector<std::string_view>& strings_;
    std::deque<std::string>& decoded_;
    std::vector<quint32>& stack_;
    std::vector<std::string_view>& keyStack_;
};

}  // namespace velmo::fastjson
