// The AI key the user saved in Velmo's settings, read by the engine from the Secret
// Service and used directly at the provider's address.
// ctest-labels: keyring
#include "TestKit.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

using kit::Json;

namespace {

// secret-tool with the attributes the app's item carries; the secret on standard input.
int secretTool(const std::string& args, const std::string& input = {})
{
    const std::string cmd = "secret-tool " + args + " >/dev/null 2>&1";
    FILE* p = popen(cmd.c_str(), "w");
    if (!p)
        return -1;
    if (!input.empty())
        std::fwrite(input.data(), 1, input.size(), p);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Saves the key as `attributes` describe the item and checks the engine finds and uses it.
void savedKeyIsUsed(const std::string& attributes);

} // namespace

// An item secret-tool made carries no schema name.
ENGINE_TEST(Keyring, savedKeyIsUsedDirectlyAtTheProvider) { savedKeyIsUsed("service ai.velmo.openrouter account apiKey"); }

// The app's own items carry the schema name beside the two attributes.
ENGINE_TEST(Keyring, keySavedByTheAppIsFound)
{
    savedKeyIsUsed("xdg:schema ai.velmo.Secret service ai.velmo.openrouter account apiKey");
}

namespace {

void savedKeyIsUsed(const std::string& attributes)
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus)
        throw kit::Skip("no D-Bus session");
    const std::string key = "sk-or-saved-in-settings-123";
    if (secretTool("store --label='Velmo OpenRouter API key' " + attributes, key) != 0)
        throw kit::Skip("no Secret Service answers");
    struct Cleanup {
        ~Cleanup() { secretTool("clear service ai.velmo.openrouter account apiKey"); }
    } cleanup;

    kit::FakeService provider;
    provider.server().Post("/api/v1/chat/completions", [&](const httplib::Request& req, httplib::Response& res) {
        provider.record(req);
        res.set_content(R"({"choices": [{"message": {"content": "{\"title\": \"direct\", \"items\": []}"}}]})",
                        "application/json");
    });
    provider.start();
    kit::FakeService relay;
    relay.server().Post(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        relay.record(req);
        res.status = 500;
    });
    relay.start();

    kit::Engine::Setup s;
    s.env["VELMO_ENGINE_KEYRING"] = "1";
    s.env["DBUS_SESSION_BUS_ADDRESS"] = bus;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"))
        s.env["XDG_RUNTIME_DIR"] = run;
    s.env["VELMO_OPENROUTER_DIRECT_URL"] = provider.url() + "/api/v1";
    s.env["VELMO_OPENROUTER_URL"] = relay.url() + "/ai/openrouter";
    kit::Engine e(s);
    e.post("/ai/credentials", {{"openrouter", "session-token"}, {"brivana", nullptr}});
    Json keys;
    for (int i = 0; i < 200; ++i) {
        keys = e.get("/config").json["keys"];
        if (keys[0]["path"].get<std::string>().rfind("secret-service:", 0) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    CHECK_EQ(keys[0]["path"], Json("secret-service:ai.velmo.openrouter/apiKey"));
    CHECK_EQ(keys[0]["state"], Json("ok"));
    CHECK_EQ(keys[0]["in_app"], Json(true));

    const auto notes = e.post("/ledger", {{"lines", Json::array({{{"id", "1"}, {"text", "hello"}}})}, {"asked", Json::array()}});
    CHECK_EQ(notes.json["title"], Json("direct"));
    REQUIRE_EQ(provider.seen().size(), size_t(1));
    CHECK_EQ(provider.seen()[0].header("Authorization"), "Bearer " + key);
    CHECK(relay.seen().empty());
    CHECK(e.log().find(key) == std::string::npos);
}

} // namespace

// A key stored while the engine runs is seen by the next look, not the one after it; until
// then the engine's answer says the key is missing.
ENGINE_TEST(Keyring, keyStoredMeanwhileIsSeenAtTheNextLook)
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus)
        throw kit::Skip("no D-Bus session");
    secretTool("clear service ai.velmo.openrouter account apiKey");
    struct Cleanup {
        ~Cleanup() { secretTool("clear service ai.velmo.openrouter account apiKey"); }
    } cleanup;
    kit::Engine::Setup s;
    s.env["VELMO_ENGINE_KEYRING"] = "1";
    s.env["DBUS_SESSION_BUS_ADDRESS"] = bus;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"))
        s.env["XDG_RUNTIME_DIR"] = run;
    kit::Engine e(s);
    CHECK_EQ(e.get("/config").json["keys"][0]["state"], Json("missing"));
    if (secretTool("store --label='Velmo OpenRouter API key' service ai.velmo.openrouter account apiKey",
                   "sk-or-stored-meanwhile-1") != 0)
        throw kit::Skip("no Secret Service answers");
    const Json keys = e.get("/config").json["keys"];
    CHECK_EQ(keys[0]["state"], Json("ok"));
    CHECK_EQ(keys[0]["path"], Json("secret-service:ai.velmo.openrouter/apiKey"));
}
