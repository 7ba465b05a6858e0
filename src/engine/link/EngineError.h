#pragma once
// The error an engine call raises when the engine answered with a status other than 200,
// or when there is no running engine to ask. Transport failures (nothing listening,
// reset, idle time-out) are EngineTransportError; cancellation is velmo::Cancelled; a 200
// reply that does not decode is json::JsonError.
#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace velmo {

class EngineError : public std::exception {
public:
    enum class Case { Http, NotRunning };

    // An HTTP answer other than 200. `body` is the reply's bytes read as UTF-8, every
    // invalid sequence replaced by U+FFFD.
    static EngineError http(int status, QString body);
    // Same, straight from the reply's bytes.
    static EngineError fromReply(int status, const QByteArray& bodyBytes);
    static EngineError notRunning();

    Case which() const { return case_; }
    bool isHttp() const { return case_ == Case::Http; }
    int status() const { return status_; }        // 0 for notRunning
    const QString& body() const { return body_; }  // empty for notRunning

    // The Korean text views show: "검색 엔진이 오류를 돌려줬어요 (<status>). " followed by
    // the body's first 120 user-perceived characters; for notRunning
    // "검색 엔진이 아직 준비되지 않았어요.".
    QString errorDescription() const;
    // The body's "error_kind" when the body is a JSON object holding it as a string;
    // absent otherwise (and always for notRunning). Callers compare it with "key",
    // "credit", "network", "busy", "engine", "model"; other words mean no named reason.
    std::optional<QString> kind() const;
    // Who failed, when an outside service's failure is the reason ("error_host": the
    // service's host or the proxy), and the detail the words take ("error_detail": a
    // status, a certificate's reason); absent otherwise.
    std::optional<QString> host() const;
    std::optional<QString> detail() const;

    const char* what() const noexcept override { return what_.c_str(); }

    bool operator==(const EngineError& other) const {
        return case_ == other.case_ && status_ == other.status_ && body_ == other.body_;
    }

private:
    EngineError(Case c, int status, QString body);
    std::optional<QString> member(const QString& name) const;
    Case case_;
    int status_ = 0;
    QString body_;
    std::string what_;
};

}  // namespace velmo
