#pragma once
// Addresses of an outside service as a user may write them (in bundle.json or in a
// VELMO_<NAME>_URL variable), and why a key may not travel there: "" when it may,
// "malformed" when it is no address, "not https" when it is one of another scheme or plain
// http to another computer. The app and the engine read every one of them the same way;
// both processes' tests go through this one table.
namespace velmo::test {

struct AddressCase {
    const char* text;
    const char* problem;
};

inline constexpr AddressCase kAddressCases[] = {
    {"https://openrouter.ai/api/v1", ""},
    {"https://ai.example.org/v1/", ""},
    {"HTTPS://AI.Example.org/v1", ""},
    {"  https://ai.example.org:8443/v1 ", ""},
    {"https://ai-1.example_x.org", ""},
    {"http://127.0.0.1:8123/v1", ""},
    {"http://127.9.8.7/v1", ""},
    {"http://localhost:8123/v1", ""},
    {"http://[::1]:8123/v1", ""},
    {"https://[2001:db8::1]:8443/v1", ""},
    {"https://ai.example.org:443443/v1", "malformed"},
    {"https://ai.example.org:99999/v1", "malformed"},
    {"https://ai.example.org:0/v1", "malformed"},
    {"https://ai.example.org:/v1", "malformed"},
    {"https://ai.example.org:44x/v1", "malformed"},
    {"https://ai.example.org:1:2/v1", "malformed"},
    {"https://exa%20mple.org/v1", "malformed"},
    {"https://exa mple.org/v1", "malformed"},
    {"https://me:secret@ai.example.org/v1", "malformed"},
    {"https:///v1", "malformed"},
    {"https://", "malformed"},
    {"https://[::1/v1", "malformed"},
    {"https://[not-an-address]/v1", "malformed"},
    {"https://[fe80::1%25eth0]/v1", "malformed"},
    {"https://[::1]x/v1", "malformed"},
    {"https://ai.example.org?key=1", "malformed"},
    {"https://\xed\x95\x9c\xea\xb5\xad.kr/v1", "malformed"},
    {"ai.example.org/v1", "malformed"},
    {"://ai.example.org/v1", "malformed"},
    {"", "malformed"},
    {"http://ai.example.org/v1", "not https"},
    {"http://127.example.com/v1", "not https"},
    {"http://10.0.0.1:8080/v1", "not https"},
    {"ftp://ai.example.org/v1", "not https"},
};

}  // namespace velmo::test
