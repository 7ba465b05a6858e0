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
    // A host name as a name server holds it: parts of 1 to 63 characters, 253 in all.
    {"https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example.org/v1", ""},
    {"https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example.org/v1", "malformed"},
    {"https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/v1", "malformed"},
    {"https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa."
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/v1",
     ""},  // 253 characters
    {"https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa."
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/v1",
     "malformed"},  // 254
    {"https://ai.example.org./v1", ""},
    {"https://ai..example.org/v1", "malformed"},
    {"https://.example.org/v1", "malformed"},
    {"https://-ai.example.org/v1", "malformed"},
    {"https://ai-.example.org/v1", "malformed"},
    {"https://xn--3e0b707e.kr/v1", ""},
    {"https://xn--.kr/v1", "malformed"},
    // A host ending in a number is an address of four numbers from 0 to 255: "127.1" and
    // "0x7f.0.0.1" are read as 127.0.0.1 by some and as nothing by others.
    {"http://127.1/v1", "malformed"},
    {"http://0x7f.0.0.1/v1", "malformed"},
    {"http://2130706433/v1", "malformed"},
    {"http://127.0.0.01/v1", "malformed"},
    {"https://1.2.3.4.5/v1", "malformed"},
    {"https://256.1.1.1/v1", "malformed"},
    {"http://127.0.0.1./v1", "not https"},
    {"https://ai.example.2x/v1", ""},
    // User information, in any form, is not taken.
    {"https://user:pw@ai.example.org/v1", "malformed"},
    {"https://user@ai.example.org/v1", "malformed"},
    {"https://:pw@ai.example.org/v1", "malformed"},
    {"https://user:p@ss@ai.example.org:8443/v1", "malformed"},
    {"http://user:pw@127.0.0.1:8123/v1", "malformed"},
    // A path of what a path may hold: paths are added to it.
    {"https://ai.example.org/api%20v1", ""},
    {"https://ai.example.org/v1:chat/~x", ""},
    {"https://ai.example.org/v 1", "malformed"},
    {"https://ai.example.org/v1?key=1", "malformed"},
    {"https://ai.example.org/v1#top", "malformed"},
    {"https://ai.example.org/v1%zz", "malformed"},
    {"https://ai.example.org/v1|x", "malformed"},
    {"https://ai.example.org/\xed\x95\x9c", ""},
    {"https://ai.example.org/[x]", "malformed"},
    {"http://ai.example.org/v1", "not https"},
    {"http://127.example.com/v1", "not https"},
    {"http://10.0.0.1:8080/v1", "not https"},
    {"ftp://ai.example.org/v1", "not https"},
};

}  // namespace velmo::test
