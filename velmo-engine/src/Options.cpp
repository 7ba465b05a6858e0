/*
 * Turns the command line and the environment into one Options value. parseOptions goes through the
 * arguments first, then fills in the token, AI settings, service addresses and limits from
 * variables. The small helpers above it decide what an unset or unusable variable means: a
 * fallback, a log line, or both. Bad arguments throw UsageError, while a bad threshold is only
 * logged and replaced.
 */
#include "Options.h"

#include "Http.h"
#include "Log.h"
#include "Text.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace velmo::engine {

namespace {

// Unset and set-but-empty look the same to callers: both give an empty string, which the code
// below treats as "not given".
std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Reads a share between 0 and 1, with a decimal comma taken as a point: "0,35" gives 0.35.
// Anything else is logged by the variable's name and the fallback is used.
double threshold(const char* name, double fallback)
{
    std::string v = text::trim(env(name));
    // Must come before the parsing: strtod gives 0 for an empty text with nothing left over, which
    // would pass the check below as a real threshold of 0.
    if (v.empty())
        return fallback;
    for (char& c : v)
        if (c == ',')
            c = '.';
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    // Text left after the number ("0.5x") is refused, as is text with no number at all, where end
    // stays at the start. Writing the range as a negated condition also refuses NaN, for which
    // both comparisons are false.
    if (!end || *end != '\0' || !(d >= 0 && d <= 1)) {
        log::info(std::string(name) + " ignored: not a number between 0 and 1");
        return fallback;
    }
    return d;
}

// An outside API address from the environment. One that is given but may not carry a
// token is kept as it is, so that nothing is sent (http::send refuses it): the built-in
// public host is only for when none is given.
std::string serviceAddress(const char* name, const std::string& fallback)
{
    const std::string v = text::trim(env(name));
    if (v.empty())
        return fallback;
    if (!http::addressProblem(v).empty())
        log::info(std::string(name) + " refused (" + http::addressProblemWhy(v) +
                  "; tokens only travel over https or to this computer): nothing is sent there");
    // Trailing slashes are dropped, so a value ending in "/api//" and one ending in "/api" give
    // the same address. A refused address goes through here too and is returned like a good one.
    std::string out = v;
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

// HOME wins over the account's entry in the user database. The result is empty when neither gives
// a folder, and callers must check for that.
std::string homeFolder()
{
    std::string home = env("HOME");
    if (home.empty())
        if (const passwd* pw = getpwuid(getuid()))
            home = pw->pw_dir;
    return home;
}

} // namespace

// A string literal, so callers must not free it. Its option names and defaults are written by hand
// and do not follow parseOptions or the option structs; a change there needs one here.
const char* helpText()
{
    return R"(velmo-engine: Velmo's search engine. The Velmo app starts it as a child process and
talks to it over HTTP on 127.0.0.1; it can also be run by hand for tests and demos.

Usage: velmo-engine [options]

Options:
  --index-dir DIR        folder of the search index (default: index)
  --data-dir DIR         folder of the engine's own state (default: data)
  --repo-dir DIR         a local checkout to index as the repository's code
  --sample-dir DIR       practice data, searched by requests with "sample": true
                         (a questions.json there lists example questions)
  --slack                also index Slack with the bot token of ~/.config/slack/config.json
  --port N               listen on this port (default: any free port)
  --exit-on-stdin-eof    exit when standard input reaches end of file
  --help                 show this text
  --version              show the version

Relative folders are taken from the working directory (the app's data root).
When the server accepts connections, the engine writes one line to standard output,
{"port":N}, and then writes only to standard error (its log). Every request must carry
"Authorization: Bearer <VELMO_ENGINE_TOKEN>"; others get 401.

Environment:
  VELMO_ENGINE_TOKEN           bearer token of this launch (required)
  VELMO_OPENROUTER_URL         AI relay address for answers, notes and transcription;
                               used with the key pushed to /ai/credentials
  VELMO_OSTREL_URL             AI relay address for question judging (key "brivana")
  VELMO_OSTREL_FAIL=1          never use the question-judging model
  VELMO_OPENROUTER_DIRECT_URL  provider address used with an OpenRouter key saved in
                               Velmo's settings (default https://openrouter.ai/api/v1)
  VELMO_BRIVANA_DIRECT_URL     provider address used with a saved Brivana key
  VELMO_CHAT_URL, VELMO_CHAT_KEY   an OpenAI-compatible chat endpoint to use instead
  VELMO_STT_URL, VELMO_STT_KEY     an OpenAI-compatible transcription endpoint to use instead
  VELMO_STT_MODEL, VELMO_ANSWER_MODEL, VELMO_OSTREL_MODEL   model names
  VELMO_STT_LANGUAGE           language hint for transcription (e.g. ko)
  VELMO_ENGINE_SCRIPT          JSON file of scripted transcription replies (tests, demos);
                               when set it replaces transcription
  VELMO_ENGINE_KEYRING=0       do not read the AI keys saved in the Secret Service
  VELMO_GATE_THRESHOLD         question score from which an utterance is looked up (0..1)
  VELMO_SHOW_THRESHOLD         search score from which cards are shown (0..1)
  VELMO_VOICE_THRESHOLD        voice-print similarity from which utterances share a voice (0..1)
  VELMO_LOG_TEXT=1             write transcribed text and questions into the log
  VELMO_GITHUB_MODE            none, gh (the terminal's gh login) or token
  VELMO_GITHUB_TOKEN           token for VELMO_GITHUB_MODE=token (development)
  VELMO_GITHUB_API_URL, VELMO_NOTION_API_URL, VELMO_LINEAR_API_URL, VELMO_GOOGLE_API_URL,
  VELMO_SLACK_API_URL          outside API addresses (https, or this computer for tests); the app
                               hands over the first four from its bundle information
  VELMO_SLACK_CONFIG           the Slack configuration file (default ~/.config/slack/config.json)
  https_proxy, HTTPS_PROXY, http_proxy, all_proxy, ALL_PROXY, no_proxy, NO_PROXY
                               the proxy of every outside request, as libcurl reads them (any
                               kind libcurl takes); with none set, the desktop's proxy settings
                               (GNOME's or KDE's, through libproxy; HTTP_PROXY is never read);
                               this computer is always reached directly
)";
}

// An option given twice keeps its last value. Reading goes on after --help or --version, so a bad
// option behind them still throws.
Options parseOptions(int argc, char** argv)
{
    Options o;
    // Takes the argument after the current one and moves the loop's own index past it, which is
    // why i is a reference. The value is not looked at: in "--index-dir --slack" the folder
    // becomes "--slack" and Slack stays off.
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc)
            throw UsageError(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "--index-dir")
            o.engine.indexDir = value(i);
        else if (a == "--data-dir")
            o.engine.dataDir = value(i);
        else if (a == "--repo-dir")
            o.engine.repoDir = value(i);
        else if (a == "--sample-dir")
            o.engine.sampleDir = value(i);
        else if (a == "--slack")
            o.engine.slack = true;
        else if (a == "--exit-on-stdin-eof")
            o.exitOnStdinEof = true;
        else if (a == "--port") {
            const std::string p = value(i);
            // The length check comes before atoi, so the number always fits an int: "99999" is
            // read and refused as above 65535, "100000" is refused by its length. "0" is accepted
            // and means any free port.
            if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos || p.size() > 5 ||
                std::atoi(p.c_str()) > 65535)
                throw UsageError("--port needs a port number");
            o.port = std::atoi(p.c_str());
        } else
            o.ignored.push_back(a);
    }
    // value() only makes sure that an argument is there, so an empty one, as in --index-dir "", is
    // caught here.
    if (o.engine.indexDir.empty() || o.engine.dataDir.empty())
        throw UsageError("--index-dir and --data-dir need a folder");
    // Kept exactly as given, without the trimming the GitHub token gets below.
    o.token = env("VELMO_ENGINE_TOKEN");
    o.ai = AiAccess::Settings::fromEnvironment();
    const std::string home = homeFolder();
    o.engine.slackFile = env("VELMO_SLACK_CONFIG");
    if (o.engine.slackFile.empty() && !home.empty())
        o.engine.slackFile = home + "/.config/slack/config.json";
    // Has to follow the assignment from fromEnvironment, which replaces the whole of o.ai. Without
    // --slack the AI settings keep the slackFile they came with, even though the engine's own path
    // is set.
    if (o.engine.slack)
        o.ai.slackFile = o.engine.slackFile;
    // Any other text is passed on as it is; no check against the known modes happens here.
    o.engine.githubMode = env("VELMO_GITHUB_MODE").empty() ? "none" : env("VELMO_GITHUB_MODE");
    o.engine.githubToken = text::trim(env("VELMO_GITHUB_TOKEN"));
    // The field's current value, the default from EngineOptions, is passed as the fallback, so
    // these five lines leave a field unchanged when its variable is unset.
    o.engine.githubApi = serviceAddress("VELMO_GITHUB_API_URL", o.engine.githubApi);
    o.engine.notionApi = serviceAddress("VELMO_NOTION_API_URL", o.engine.notionApi);
    o.engine.linearApi = serviceAddress("VELMO_LINEAR_API_URL", o.engine.linearApi);
    o.engine.gdriveApi = serviceAddress("VELMO_GOOGLE_API_URL", o.engine.gdriveApi);
    o.engine.slackApi = serviceAddress("VELMO_SLACK_API_URL", o.engine.slackApi);
    if (!env("VELMO_GH").empty())
        o.engine.ghProgram = env("VELMO_GH");
    o.engine.gate = threshold("VELMO_GATE_THRESHOLD", EngineOptions::defaultGate);
    o.engine.show = threshold("VELMO_SHOW_THRESHOLD", EngineOptions::defaultShow);
    // How alike two prints must be to count as one voice; the other voice limits follow it.
    const double voice = threshold("VELMO_VOICE_THRESHOLD", o.engine.voice.sameVoice);
    // The other limits move by the same distance, which keeps their spacing: raising sameVoice
    // from 0.5 to 0.6 raises each of them by 0.1. With the variable unset the distance is 0.
    o.engine.voice.shortVoice += voice - o.engine.voice.sameVoice;
    o.engine.voice.person += voice - o.engine.voice.sameVoice;
    o.engine.voice.near += voice - o.engine.voice.sameVoice;
    // Must stay last of the four, since the lines above still need the old value to work out the
    // distance.
    o.engine.voice.sameVoice = voice;
    o.engine.sttLanguage = text::trim(env("VELMO_STT_LANGUAGE"));
    o.engine.scriptFile = env("VELMO_ENGINE_SCRIPT");
    // Only exactly "1" turns this on; "true" or "yes" leave it off.
    o.engine.logText = env("VELMO_LOG_TEXT") == "1";
    return o;
}

} // namespace velmo::engine
