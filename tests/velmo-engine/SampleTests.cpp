// The practice folder that ships with Velmo (the build's share/velmo/Sample): every
// example question it offers is answered from its own files, with a shown card and an
// answer that cites it.
#include "TestKit.h"

#include <fstream>
#include <thread>

using kit::Json;

namespace {

Json ask(kit::Engine& e, const std::string& q)
{
    return e.post("/ask", {{"text", q}, {"context", Json::array()}, {"sample", true}}).json;
}

} // namespace

ENGINE_TEST(Sample, everyExampleQuestionIsAnsweredFromTheShippedFolder)
{
    kit::Engine::Setup setup;
    setup.args = {"--index-dir", "index", "--data-dir", "data", "--sample-dir", VELMO_SAMPLE_DIR, "--exit-on-stdin-eof"};
    kit::Engine e(setup);
    Json state;
    for (int i = 0; i < 3000 && state["sample"]["ready"] != Json(true); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state = e.get("/index").json;
    }
    REQUIRE_EQ(state["sample"]["ready"], Json(true));

    // The questions the guide offers, as the folder lists them.
    std::ifstream file(std::string(VELMO_SAMPLE_DIR) + "/questions.json");
    const Json listed = Json::parse(file);
    CHECK_EQ(state["sample"]["questions"], listed);
    int asking = 0, spoken = 0;
    for (const Json& q : listed) {
        asking += q["use"] == Json("ask");
        spoken += q["use"] == Json("spoken");
    }
    CHECK(asking >= 3);
    CHECK_EQ(spoken, 1);

    // Each question, the file that answers it and a fact of that answer.
    const struct {
        const char* question;
        const char* path;
        const char* fact;
    } expected[] = {
        {"이 프로젝트는 어떻게 실행해요?", "README.md", "make run"},
        {"환불은 며칠 안에 할 수 있어요?", "docs/refunds.md", "180일"},
        {"배포는 언제 해요?", "docs/operations.md", "화요일"},
        {"재시도 다 실패한 이벤트는 어디로 가요?", "docs/retries.md", "payments.dlq"},
    };
    REQUIRE_EQ(listed.size(), std::size(expected));
    for (size_t i = 0; i < listed.size(); ++i) {
        const auto& x = expected[i];
        CHECK_EQ(listed[i]["text"], Json(x.question));
        const Json r = ask(e, x.question);
        REQUIRE(!r["cards"].empty());
        CHECK_EQ(r["shown"], Json(true));
        CHECK_EQ(r["cards"][0]["path"], Json(x.path));
        Json ids = Json::array();
        for (const auto& c : r["cards"])
            ids.push_back(c["chunk"]);
        const auto answer = e.post("/answer", {{"text", x.question}, {"context", Json::array()}, {"chunk_ids", ids},
                                               {"sample", true}});
        REQUIRE_EQ(answer.status, 200);
        const std::string text = answer.json["answer"];
        CHECK(text.find(x.fact) != std::string::npos);
        CHECK(text.find("[1]") != std::string::npos);
        CHECK(!answer.json["cited"].empty());
    }
}
