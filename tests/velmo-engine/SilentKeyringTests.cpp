// A Secret Service that takes every call and answers none (a keyring daemon stopped, still
// starting, or held by a prompt no one sees): a key it may hold is unknown, not missing, and
// the engine's stop waits on none of its reads.
#include "TestKit.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <gio/gio.h>
#include <sys/types.h>

using kit::Json;

namespace {

// A dbus-daemon of the test's own and a connection on it that owns the Secret Service's
// name and drops every call made to it, answering nothing.
class SilentSecretService {
public:
    SilentSecretService()
    {
        FILE* p = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!p)
            return;
        char line[512] = {};
        if (std::fgets(line, sizeof line, p))
            m_address = line;
        while (!m_address.empty() && (m_address.back() == '\n' || m_address.back() == ' '))
            m_address.pop_back();
        if (std::fgets(line, sizeof line, p))
            m_pid = std::atoi(line);
        pclose(p);
        if (m_address.empty())
            return;
        GError* error = nullptr;
        m_connection = g_dbus_connection_new_for_address_sync(
            m_address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!m_connection) {
            g_clear_error(&error);
            return;
        }
        g_dbus_connection_add_filter(m_connection, &SilentSecretService::drop, this, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            m_owned = result == 1;
            g_variant_unref(reply);
        }
        g_clear_error(&error);
    }
    ~SilentSecretService()
    {
        if (m_connection) {
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
        if (m_pid > 0)
            kill(m_pid, SIGTERM);
    }
    bool ready() const { return m_owned; }
    const std::string& address() const { return m_address; }
    int calls() const { return m_calls.load(); }

private:
    static GDBusMessage* drop(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self)
    {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        ++static_cast<SilentSecretService*>(self)->m_calls;
        g_object_unref(message);
        return nullptr; // taken, and never answered
    }

    std::string m_address;
    int m_pid = -1;
    GDBusConnection* m_connection = nullptr;
    bool m_owned = false;
    std::atomic<int> m_calls{0};
};

} // namespace

ENGINE_TEST(SilentKeyring, aKeyringThatDoesNotAnswerIsNoMissingKey)
{
    SilentSecretService secrets;
    if (!secrets.ready())
        throw kit::Skip("no dbus-daemon to run a private bus");
    kit::Engine::Setup s;
    s.env["VELMO_ENGINE_KEYRING"] = "1";
    s.env["DBUS_SESSION_BUS_ADDRESS"] = secrets.address();
    kit::Engine e(s);

    // The configuration is answered while the keyring holds the read, and the key it may
    // hold is not called missing: nothing tells the user to store a key that is there.
    const kit::Reply config = e.get("/config");
    CHECK_EQ(config.status, 200);
    CHECK(secrets.calls() > 0);
    std::string state;
    for (const Json& key : config.json["keys"])
        if (key.value("name", "") == "openrouter")
            state = key.value("state", "");
    CHECK_EQ(state, std::string("keyring"));

    // A stop while the keyring still holds the read ends: nothing waits for it.
    e.closeStdin();
    CHECK_EQ(e.waitExit(30000), 0);
    CHECK(e.log().find("engine stopped") != std::string::npos);
}
